#pragma once
// The key of one overview icon: (flavour key, kind, identifier, texture). Plain value; any
// thread.

#include <compare>
#include <string>
#include <string_view>

namespace varnel::overview {

struct IconKey {
    std::string version;
    std::string kind;     // icon, item, spell or currency
    std::string ident;    // an icon name, or a numeric game id as text
    std::string texture;  // a game texture path, or empty
    auto operator<=>(const IconKey&) const = default;
};

// key(version, kind, ident, texture); every key the overview makes is of kind `icon`.
inline IconKey icon_key(std::string_view version, std::string_view kind, std::string_view ident,
                        std::string_view texture = {}) {
    return {std::string(version), std::string(kind), std::string(ident), std::string(texture)};
}

// ('titan', 'icon', 'trade_alchemy', '') with its parentheses, as UTF-8.
std::string icon_key_text(const IconKey& key);

}  // namespace varnel::overview

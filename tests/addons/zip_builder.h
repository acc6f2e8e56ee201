#pragma once
// Writes ZIP archives byte by byte for tests, so that hostile packages (lying sizes, flags,
// link modes, comments) can be made on purpose.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::test {

struct ZipMember {
    ZipMember(std::string name_, std::string data_ = {}, bool deflate_ = true, int level_ = 6)
        : name(std::move(name_)), data(std::move(data_)), deflate(deflate_), level(level_) {}
    std::string name;
    std::string data;
    bool deflate = true;
    int level = 6;
    std::uint16_t flags = 0;                     // general-purpose bits
    std::optional<std::uint32_t> external;       // default: a file or folder mode
    std::optional<std::uint32_t> declared_size;  // claimed uncompressed size
};

std::string build_zip(const std::vector<ZipMember>& members, const std::string& comment = {});
void write_zip(const std::filesystem::path& file, const std::vector<ZipMember>& members,
               const std::string& comment = {});
// A valid add-on package: "<addon>/<addon>.toc" with the version plus `extra` files.
std::vector<ZipMember> addon_members(const std::string& addon, const std::string& version,
                                     int extra_files = 2);

}  // namespace varnel::test

#pragma once
// The navigation bar of the main window, laid into the header after sign-in: one button per
// page, the current one highlighted. Restyling applies only values that changed. Interface
// thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Button;

inline constexpr std::string_view NAV_BACKGROUND = "#152630";
inline constexpr std::string_view NAV_SELECTED = "#344f65";
inline constexpr std::string_view NAV_HOVER = "#263f50";
inline constexpr std::string_view NAV_OUTLINE = "#293e4b";
inline constexpr std::string_view NAV_TEXT = "#b7c8d4";
inline constexpr std::string_view NAV_SELECTED_OUTLINE = "#476278";

struct NavigationItem {
    std::string key;
    std::string label;
    int width = 0;
};

class NavigationBar final : public Card {
  public:
    // `show` is called with an item's key when its button is pressed.
    NavigationBar(wxWindow* header, const std::vector<NavigationItem>& items,
                  std::function<void(const std::string&)> show);

    // Highlights the button of `key` and restores the others.
    void select(const std::string& key);
    Button* button(const std::string& key) const;
    const std::string& selected() const { return selected_; }

  private:
    std::vector<std::pair<std::string, Button*>> buttons_;
    std::string selected_;
};

}  // namespace varnel::ui

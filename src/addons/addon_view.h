#pragma once
// The add-on columns of the add-on page as their controller (AddonManagerFrame) sees them:
// one version cell per add-on and flavour, one "重新安装" button per add-on. The controller
// decides every text, colour and enabled state; the page draws them. Interface thread only.

#include <string>
#include <string_view>

namespace varnel::addons {

// The cell colours by meaning: green, red, orange and black of the version table.
enum class CellTone { success, error, warning, muted };

class AddonView {
  public:
    virtual ~AddonView() = default;
    virtual void show_version_cell(std::string_view addon, std::string_view wowType,
                                   const std::string& text, CellTone tone) = 0;
    virtual void show_reinstall_button(std::string_view addon, const std::string& text,
                                       bool enabled) = 0;
};

}  // namespace varnel::addons

#pragma once
// The add-on versions of the add-on page in their plain form: per add-on its version in each
// flavour and its reinstall button, with "刷新本地版本" above. The add-on page proper replaces
// this panel once it exists. Interface thread only.

#include <map>
#include <string>
#include <utility>

#include "addons/addon_view.h"
#include "shell/shell_builder.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Button;
class Label;

class AddonVersions final : public Card, public addons::AddonView {
  public:
    AddonVersions(wxWindow* parent, shell::AddonPageInput input);

    void show_version_cell(std::string_view addon, std::string_view wowType,
                           const std::string& text, addons::CellTone tone) override;
    void show_reinstall_button(std::string_view addon, const std::string& text,
                               bool enabled) override;

    Label* cell(std::string_view addon, std::string_view wowType) const;

  private:
    shell::AddonPageInput input_;
    std::map<std::pair<std::string, std::string>, Label*> cells_;
    std::map<std::string, Button*, std::less<>> reinstall_;
};

}  // namespace varnel::ui

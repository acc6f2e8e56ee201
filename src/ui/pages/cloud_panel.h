#pragma once
// The cloud panel of the backup page: "云端备份" with its status and the buttons "从云端恢复"
// and "备份到云端". It is laid out only while its controller asks for it. Interface thread only.

#include "cloud/cloud_backup_view.h"
#include "shell/shell_builder.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Button;
class Label;

class CloudPanel final : public Card, public cloud::CloudBackupView {
  public:
    CloudPanel(wxWindow* parent, shell::CloudPageInput input);

    void set_panel_visible(bool visible) override;
    void set_status(std::string_view text) override;
    void set_buttons(bool backup_enabled, bool restore_enabled) override;

    Label* status() const { return status_; }
    Button* restore_button() const { return restore_; }
    Button* backup_button() const { return backup_; }

  private:
    shell::CloudPageInput input_;
    Label* status_ = nullptr;
    Button* restore_ = nullptr;
    Button* backup_ = nullptr;
};

}  // namespace varnel::ui

#include "ui/login/web_trust.h"

namespace varnel::ui {

// The Edge web view verifies against the system store, where a private authority is
// installed on Windows; there is nothing to add here.
void trust_configured_authority(wxWebView*, const std::filesystem::path&,
                                const std::function<void(const std::string&)>&) {}

}  // namespace varnel::ui

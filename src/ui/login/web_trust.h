#pragma once
// Lets a web view accept server certificates issued by the certificate authority the program
// is configured to trust (the local stand-in service's), exactly as the HTTP client does.
// Certificates are still verified, host name included; nothing else is accepted. Interface
// thread. `on_error` hears of an authority file that cannot be read.

#include <filesystem>
#include <functional>
#include <string>

class wxWebView;

namespace varnel::ui {

void trust_configured_authority(wxWebView* view, const std::filesystem::path& ca_file,
                                const std::function<void(const std::string&)>& on_error);

}  // namespace varnel::ui

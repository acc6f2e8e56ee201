#pragma once
// Lets a web view accept server certificates issued by the certificate authority the program
// is configured to trust (the local stand-in service's), exactly as the HTTP client does.
// Certificates are still verified, host name included; nothing else is accepted. Interface
// thread.

#include <filesystem>

class wxWebView;

namespace varnel::ui {

void trust_configured_authority(wxWebView* view, const std::filesystem::path& ca_file);

}  // namespace varnel::ui

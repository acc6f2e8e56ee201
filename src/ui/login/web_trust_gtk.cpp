#include "ui/login/web_trust.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <memory>
#include <string>

namespace varnel::ui {

namespace {

// Every authority of the file, as the HTTP client reads it (a bundle may hold several).
struct Trust {
    GTlsDatabase* authorities = nullptr;
    ~Trust() {
        if (authorities) g_object_unref(authorities);
    }
};

gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer data) {
    auto* trust = static_cast<Trust*>(data);
    GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
    if (!uri) return FALSE;
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    GSocketConnectable* identity = g_network_address_new(host.c_str(), port > 0 ? port : 443);
    GError* error = nullptr;
    GTlsCertificateFlags problems = g_tls_database_verify_chain(
        trust->authorities, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
        nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    g_object_unref(identity);
    if (error) {
        g_error_free(error);
        return FALSE;
    }
    if (problems != 0) return FALSE;  // the toolkit shows its error page
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      certificate, host.c_str());
    webkit_web_view_load_uri(view, failing_uri);
    return TRUE;
}

void forget(gpointer data, GClosure*) { delete static_cast<Trust*>(data); }

}  // namespace

void trust_configured_authority(wxWebView* view, const std::filesystem::path& ca_file,
                                const std::function<void(const std::string&)>& on_error) {
    if (!view || ca_file.empty()) return;
    auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
    if (!native) return;
    GError* error = nullptr;
    auto trust = std::make_unique<Trust>();
    trust->authorities = g_tls_file_database_new(ca_file.c_str(), &error);
    if (!trust->authorities) {
        if (on_error) on_error(error ? error->message : "证书文件无法读取");
        if (error) g_error_free(error);
        return;
    }
    g_signal_connect_data(native, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error),
                          trust.release(), forget, GConnectFlags(0));
}

}  // namespace varnel::ui

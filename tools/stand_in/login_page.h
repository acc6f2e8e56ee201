#pragma once
// The sign-in page the stand-in serves in place of the phone app: a QR code of the page's own
// address and a button that plays the scan. Any thread.

#include <string>

namespace varnel::stand_in {

// The QR code of `text` as an SVG image (libqrencode).
std::string qr_svg(const std::string& text);
// `page_url`: the page's own address; `scanned`: whether the code was already scanned.
std::string login_page_html(const std::string& page_url, const std::string& state, bool scanned);
std::string html_escape(const std::string& text);

}  // namespace varnel::stand_in

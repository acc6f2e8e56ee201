#include "stand_in/login_page.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

#include <fmt/format.h>

namespace varnel::stand_in {

std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string qr_svg(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) throw std::runtime_error("QR encoding failed");
    const int w = code->width, margin = 4, size = w + 2 * margin;
    std::string path;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            if (code->data[y * w + x] & 1)
                path += fmt::format("M{},{}h1v1h-1z", x + margin, y + margin);
    return fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {0} {0}" width="240" height="240" shape-rendering="crispEdges"><rect width="{0}" height="{0}" fill="#fff"/><path d="{1}" fill="#000"/></svg>)",
        size, path);
}

std::string login_page_html(const std::string& page_url, const std::string& state, bool scanned) {
    const std::string status = scanned ? "已扫码，请回到程序继续" : "请使用微信扫一扫登录";
    const std::string button =
        scanned
            ? std::string()
            : fmt::format(
                  R"(<form method="post" action="/login/scan"><input type="hidden" name="state" value="{}"><button id="scan" type="submit">模拟手机扫码</button></form>)",
                  html_escape(state));
    return fmt::format(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>扫码登录</title>
<style>body{{margin:0;font-family:sans-serif;background:#fff;color:#222;text-align:center}}
.qr{{margin:24px auto 8px}}p{{margin:6px 0}}button{{margin-top:12px;padding:8px 20px;font-size:15px}}</style></head>
<body><div class="qr">{}</div><p id="status">{}</p>{}</body></html>
)",
                       qr_svg(page_url), status, button);
}

}  // namespace varnel::stand_in

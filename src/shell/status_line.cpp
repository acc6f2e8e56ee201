#include "shell/status_line.h"

namespace varnel::shell {

namespace {

// The width of the white space character at `s[i]` in bytes, or 0: ASCII white space, the
// no-break space and the ideographic space (common in Chinese texts).
std::size_t space_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (s.substr(i, 2) == "\xC2\xA0") return 2;
    if (s.substr(i, 3) == "\xE3\x80\x80") return 3;
    return 0;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

StatusLine::StatusLine(Dispatcher& dispatcher, StatusLineView& view)
    : dispatcher_(dispatcher), view_(view) {}

StatusLine::~StatusLine() { clear_timer_.cancel(); }

std::string StatusLine::notice_line(std::string_view text, Tone tone) {
    std::string collapsed;
    collapsed.reserve(text.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < text.size();) {
        if (auto n = space_at(text, i)) {
            pending_space = !collapsed.empty();
            i += n;
            continue;
        }
        if (pending_space) collapsed += ' ';
        pending_space = false;
        collapsed += text[i++];
    }
    // Cut after kNoticeChars code points, never inside one.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < collapsed.size(); ++i) {
        if (continuation(collapsed[i])) continue;
        if (chars == kNoticeChars) {
            collapsed.resize(i);
            collapsed += "…";
            break;
        }
        ++chars;
    }
    if (tone == Tone::success) collapsed.insert(0, "✓ ");
    return collapsed;
}

void StatusLine::show_notice(std::string_view text, Tone tone,
                             std::optional<std::chrono::milliseconds> duration) {
    clear_notice();
    notice_ = notice_line(text, tone);
    notice_text_ = text;
    show(*notice_, tone);
    auto keep = duration ? *duration
                         : (tone == Tone::error ? std::chrono::milliseconds(0) : kNoticeDuration);
    if (keep.count() > 0) {
        clear_timer_ = UiTimer::arm(dispatcher_, keep, [this] {
            notice_.reset();
            show(base_, Tone::muted);
        });
    }
}

void StatusLine::clear_notice() {
    clear_timer_.cancel();
    clear_timer_ = {};
    notice_.reset();
    show(base_, Tone::muted);
}

void StatusLine::clear_notice_showing(std::string_view text) {
    if (notice_ && notice_text_ == text) clear_notice();
}

void StatusLine::set_base_status(std::string_view text) {
    base_ = text == "准备就绪" ? std::string() : std::string(text);
    if (!notice_) show(base_, Tone::muted);
}

void StatusLine::show(std::string text, Tone tone) {
    if (text == shown_text_ && tone == shown_tone_ && painted_) return;
    painted_ = true;
    shown_text_ = std::move(text);
    shown_tone_ = tone;
    view_.show_status(shown_text_, shown_tone_);
}

}  // namespace varnel::shell

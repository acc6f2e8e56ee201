#pragma once
// The status line at the left end of the main window's footer: a base text, and notices over
// it. The core decides the text and its tone; the window only draws what it is told.
// Interface thread only (other threads post through CoreFrame::create_finish_tooltip).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/timers.h"
#include "shell/tone.h"

namespace varnel::shell {

// The label that draws the line; the window implements it.
class StatusLineView {
  public:
    virtual ~StatusLineView() = default;
    virtual void show_status(std::string_view text, Tone tone) = 0;
};

inline constexpr std::chrono::milliseconds kNoticeDuration{4000};
inline constexpr std::size_t kNoticeChars = 48;

class StatusLine {
  public:
    // `view` and `dispatcher` must outlive this object.
    StatusLine(Dispatcher& dispatcher, StatusLineView& view);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Replaces any notice. Without a duration an error stays until replaced or cleared and
    // every other tone clears after kNoticeDuration; a duration of 0 keeps the notice; any
    // other duration clears it after that long.
    void show_notice(std::string_view text, Tone tone = Tone::success,
                     std::optional<std::chrono::milliseconds> duration = std::nullopt);
    // Cancels a pending clearing and shows the base text.
    void clear_notice();
    // clear_notice, but only while the notice shown is the one of `text` (a later notice stays).
    void clear_notice_showing(std::string_view text);
    // "准备就绪" and "" both mean no base text. Shown at once unless a notice is showing.
    void set_base_status(std::string_view text);

    // What the line shows now, for tests and the window's first paint.
    const std::string& text() const { return shown_text_; }
    Tone tone() const { return shown_tone_; }
    bool notice_showing() const { return notice_.has_value(); }

    // The line a notice shows: white space collapsed, ends trimmed, cut after kNoticeChars
    // characters (code points, never bytes) with "…", "✓ " in front of a success.
    static std::string notice_line(std::string_view text, Tone tone);

  private:
    void show(std::string text, Tone tone);

    Dispatcher& dispatcher_;
    StatusLineView& view_;
    std::string base_;
    std::optional<std::string> notice_;
    std::string notice_text_;  // what the shown notice was made from
    UiTimer clear_timer_;
    std::string shown_text_;
    Tone shown_tone_ = Tone::muted;
    bool painted_ = false;
};

}  // namespace varnel::shell

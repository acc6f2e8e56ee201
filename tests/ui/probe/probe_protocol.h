#pragma once
// The files between a desktop test and the probe in the test build of the program.
// The test writes `request` (a number) into the probe folder; the probe answers within about
// 50 ms with `answer.json` (written beside and renamed, so it is never read half-written):
//   {"request": N, "windows": [{"title", "rect": [x, y, w, h], "widgets": [
//       {"kind": "Label" | "TableLabel" | "Button" | "Entry" | "Switch" | ...,
//        "text", "fg", "fill", "enabled", "rect": [x, y, w, h]}]}]}
// and removes `request`. Only the toolkit's widgets carry text, fg and fill; every other shown
// window (cards, bars, panels) gives its kind, enabled and rect.

namespace varnel::test::probe {

inline constexpr const char* kFolderVariable = "VARNEL_TEST_PROBE_DIR";
inline constexpr const char* kRequestFile = "request";
inline constexpr const char* kAnswerFile = "answer.json";

}  // namespace varnel::test::probe

#pragma once
// The files between a desktop test and the widget probe of the program's test build. The test
// writes a request number into `request` in the probe folder (VARNEL_TEST_PROBE_DIR of the
// program); within about 50 ms the probe writes `answer.json` beside and renames it into place,
// so it is never read half-written:
//   {"request": N, "windows": [{"title", "rect": [x, y, w, h], "widgets": [
//       {"kind", "text", "fg", "fill", "enabled", "on", "rect": [x, y, w, h]}, ...]}]}
// `kind` is the widget's class without its namespace ("Label", "Button", "AppleSwitch", ...);
// text/fg/fill only for widgets that have them, `on` only for switches and check boxes. Only
// windows shown on the screen are listed, each widget with its screen rectangle.

namespace varnel::test::probe {

inline constexpr const char* kFolderVariable = "VARNEL_TEST_PROBE_DIR";
inline constexpr const char* kRequestFile = "request";
inline constexpr const char* kAnswerFile = "answer.json";

}  // namespace varnel::test::probe

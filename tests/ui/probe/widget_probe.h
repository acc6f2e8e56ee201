#pragma once
// A probe inside the test build of the tray program: on request it writes every widget that is
// shown on the screen (kind, text, colours, state, screen rectangle) and every top-level window
// to a JSON file, so that a desktop test of the real program can read what the window holds and
// find what to click. Requests are files in VARNEL_TEST_PROBE_DIR (see probe_protocol.h);
// without that variable the probe does nothing. Interface thread only.

#include <nlohmann/json.hpp>

namespace varnel::ui {

// Every shown top-level window with its shown widgets, as probe_protocol.h describes.
nlohmann::json describe_windows();

}  // namespace varnel::ui

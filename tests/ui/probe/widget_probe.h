#pragma once
// The widget probe of the program's test build: with VARNEL_TEST_PROBE_DIR set, it answers a
// test's requests (support/probe_protocol.h) with every shown window and widget, so that a
// desktop test of the real program can read what the window holds and find what to click.
// Without the variable it does nothing. Interface thread only.

#include <nlohmann/json.hpp>

namespace varnel::ui {

// Every shown top-level window with its shown widgets, as probe_protocol.h describes.
nlohmann::json describe_windows();

}  // namespace varnel::ui

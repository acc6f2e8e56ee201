// The main of the desktop test programs: wxWidgets is initialised once for the process, on
// the display the environment names, with the program's own font added as the program adds it.
// Listing the tests needs no display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

#include "support/temp_dir.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/native.h"

namespace {

class TestApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

bool listing_only() { return ::testing::GTEST_FLAG(list_tests); }

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (listing_only()) return RUN_ALL_TESTS();
    // As the program does: the header's texts laid out ahead of the first window.
    varnel::ui::native::add_program_fonts(
        varnel::test::binary_dir() / "program" / "_internal" / "fonts",
        varnel::ui::WindowHeader::first_texts("2.7.0"));
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot initialise wxWidgets (is DISPLAY set?)\n");
        return 1;
    }
    varnel::ui::native::begin_font_setup();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

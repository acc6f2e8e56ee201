// The program's own font (cmake/subset_font.py), as the desktop test main adds it like the
// program does: it holds every character of the program's sources that the system face holds,
// draws them exactly like the system face it was cut from, and what it lacks falls back to that
// face. The font map the font thread prepares (the test main hands it the header's texts, as the
// program does) spares the first window all font loading and measures like any other.
#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/draw.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

// fontconfig's sorts, one for every font Pango loads anew: this definition in the test program
// stands in for fontconfig's own, which it calls.
std::atomic<int> g_font_sorts{0};

extern "C" FcFontSet* FcFontSetSort(FcConfig* config, FcFontSet** sets, int count,
                                    FcPattern* pattern, FcBool trim, FcCharSet** chars,
                                    FcResult* result) {
    using Sort =
        FcFontSet* (*)(FcConfig*, FcFontSet**, int, FcPattern*, FcBool, FcCharSet**, FcResult*);
    static const auto sort = reinterpret_cast<Sort>(dlsym(RTLD_NEXT, "FcFontSetSort"));
    ++g_font_sorts;
    return sort(config, sets, count, pattern, trim, chars, result);
}

namespace varnel::ui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramFamily = "Varnel UI Sans";
constexpr const char* kSystemFamily = "Noto Sans CJK SC";

// The characters of the face fontconfig picks for `family` in `style`, with the family it
// picked; an empty family when it picked another one.
struct Face {
    std::string family;
    FcCharSet* chars = nullptr;
    std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern{nullptr, FcPatternDestroy};
};

Face face(const char* family, const char* style) {
    const std::string name = std::string(family) + ":style=" + style;
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    Face f;
    f.pattern.reset(FcFontMatch(nullptr, want, &result));
    FcPatternDestroy(want);
    FcChar8* found = nullptr;
    if (f.pattern && FcPatternGetString(f.pattern.get(), FC_FAMILY, 0, &found) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(found)) == family) {
        f.family = family;
        FcPatternGetCharSet(f.pattern.get(), FC_CHARSET, 0, &f.chars);
    }
    return f;
}

std::string utf8(gunichar c) {
    char text[8] = {};
    g_unichar_to_utf8(c, text);
    return text;
}

// Every character above ASCII in the files under `folder`, whatever their kind.
std::set<gunichar> characters_under(const fs::path& folder) {
    std::set<gunichar> chars;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) continue;
        for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            if (c > 0x7e) chars.insert(c);
        }
    }
    return chars;
}

// The font of each run of `layout`: its family, or with `whole` its whole description.
std::vector<std::string> run_fonts(PangoLayout* layout, bool whole) {
    std::vector<std::string> fonts;
    PangoLayoutIter* runs = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs);
        if (!run) continue;
        PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
        if (whole) {
            char* name = pango_font_description_to_string(used);
            fonts.emplace_back(name);
            g_free(name);
        } else {
            fonts.emplace_back(pango_font_description_get_family(used));
        }
        pango_font_description_free(used);
    } while (pango_layout_iter_next_run(runs));
    pango_layout_iter_free(runs);
    return fonts;
}

// The text laid out in `description`: the family of each run's font, and the drawn pixels.
struct Drawn {
    std::vector<std::string> run_families;
    std::vector<unsigned char> pixels;
};

Drawn draw(const std::string& text, const std::string& description) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1400, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(description.c_str());
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);

    Drawn drawn;
    drawn.run_families = run_fonts(layout, false);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const auto size = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                      static_cast<std::size_t>(cairo_image_surface_get_height(surface));
    drawn.pixels.assign(data, data + size);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return drawn;
}

std::set<std::string> families(const Drawn& drawn) {
    return {drawn.run_families.begin(), drawn.run_families.end()};
}

TEST(ProgramFont, HoldsEveryCharacterOfTheSourcesThatTheSystemFaceHolds) {
    const auto chars = characters_under(test::source_dir() / "src");
    ASSERT_GT(chars.size(), 500u) << "the sources' texts were not found";
    for (const char* style : {"Regular", "Bold"}) {
        const Face program = face(kProgramFamily, style);
        const Face system = face(kSystemFamily, style);
        ASSERT_EQ(program.family, kProgramFamily) << style << ": the program font is not added";
        ASSERT_EQ(system.family, kSystemFamily) << style;
        std::string missing;
        int shared = 0;
        for (gunichar c : chars) {
            if (!FcCharSetHasChar(system.chars, c)) continue;
            ++shared;
            if (!FcCharSetHasChar(program.chars, c)) missing += utf8(c);
        }
        EXPECT_GT(shared, 500) << style;
        EXPECT_EQ(missing, "") << style << ": characters of the sources missing";
        // A cut face, not the whole one.
        EXPECT_LT(FcCharSetCount(program.chars), FcCharSetCount(system.chars) / 10) << style;
    }
}

TEST(ProgramFont, DrawsTheProgramsTextsExactlyLikeTheSystemFace) {
    // With the account button's arrow, which neither face has: a fallback run placed on the
    // face's baselines.
    const std::string text =
        "插件管理 角色总览同步 WTF备份 设置 帮助 “正式服” 2.7.0 (12:30) 检查更新… 测试玩家  ▾";
    for (const char* weight : {"", " Bold"}) {
        for (const char* size : {"13px", "20px", "9"}) {
            const std::string style = std::string(weight) + " " + size;
            const Drawn program = draw(text, FONT().utf8_string() + style);
            const Drawn system = draw(text, kSystemFamily + style);
            const auto used = families(program);
            EXPECT_TRUE(used.contains(kProgramFamily) && !used.contains(kSystemFamily)) << style;
            EXPECT_TRUE(families(system).contains(kSystemFamily)) << style;
            EXPECT_TRUE(program.pixels == system.pixels) << style << ": the pictures differ";
        }
    }
}

TEST(ProgramFont, TheThemeFamilyFallsBackToTheSystemFaceForOtherCharacters) {
    // A character players' names may hold and the program's texts do not.
    const gunichar other = 0x946B;  // 鑫
    const Face program = face(kProgramFamily, "Regular");
    const Face system = face(kSystemFamily, "Regular");
    ASSERT_EQ(program.family, kProgramFamily);
    ASSERT_FALSE(FcCharSetHasChar(program.chars, other));
    ASSERT_TRUE(FcCharSetHasChar(system.chars, other));

    EXPECT_EQ(FONT(), wxString(kProgramFamily) + "," + kSystemFamily);
    const Drawn mixed = draw("插件" + utf8(other) + "管理", FONT().utf8_string() + " 13px");
    EXPECT_EQ(mixed.run_families,
              (std::vector<std::string>{kProgramFamily, kSystemFamily, kProgramFamily}));
}

TEST(ProgramFont, TheFirstWindowsHeaderFindsItsFontsLoaded) {
    // Each test runs in a process of its own: nothing but the font thread has loaded a font.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "header", wxDefaultPosition, wxSize(960, 640),
                              wxBORDER_NONE);
    install_theme(frame);
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    const int before = g_font_sorts;
    auto* header = new WindowHeader(frame, "2.7.0", [] {});
    frame->GetSizer()->Add(header, 0, wxEXPAND);
    frame->Layout();
    EXPECT_EQ(g_font_sorts - before, 0) << "the header loaded fonts of its own";
    EXPECT_GT(header->title()->GetBestSize().x, 100);
    EXPECT_GT(header->version_label()->GetBestSize().x, 20);

    // A font the thread did not prepare is loaded here, and counted.
    text_extent(font(27, false), "VarnelUpdater");
    EXPECT_GT(g_font_sorts - before, 0);
    frame->Destroy();
}

// The size and baseline of `text` in a layout of `map` on an image surface, and its runs' fonts.
struct Measured {
    int width = 0, height = 0, baseline = 0;
    std::vector<std::string> fonts;
    bool operator==(const Measured&) const = default;
};

Measured measure(PangoFontMap* map, const std::string& text, const std::string& description) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string(description.c_str());
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    Measured m;
    pango_layout_get_pixel_size(layout, &m.width, &m.height);
    m.baseline = pango_layout_get_baseline(layout);
    m.fonts = run_fonts(layout, true);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return m;
}

TEST(ProgramFont, ThePreparedFontMapMeasuresLikeANewOne) {
    PangoFontMap* prepared = pango_cairo_font_map_get_default();
    PangoFontMap* fresh = pango_cairo_font_map_new();
    std::vector<std::pair<std::string, std::string>> cases;
    for (const auto& sample : WindowHeader::first_texts("2.7.0"))
        cases.emplace_back(sample.text, std::string(sample.bold ? " Bold " : " ") +
                                            std::to_string(sample.pixels) + "px");
    cases.emplace_back("插件管理 角色总览 鑫 ▾", " 13px");  // with fallback runs
    cases.emplace_back("VarnelUpdater", " Bold 30px");      // not prepared
    for (const auto& [text, style] : cases) {
        const std::string description = FONT().utf8_string() + style;
        const Measured a = measure(prepared, text, description);
        EXPECT_GT(a.width, 0) << text;
        EXPECT_EQ(a, measure(fresh, text, description)) << text << style;
    }
    g_object_unref(fresh);
}

}  // namespace
}  // namespace varnel::ui

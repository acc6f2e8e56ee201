#include "app/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace {

using varnel::settings::dump_config;
using varnel::settings::load_config;
using varnel::settings::Record;
using varnel::settings::save_config;
using varnel::test::read_file;
using varnel::test::TempDir;
using varnel::test::write_file;

// The expected texts below are the bytes json.dumps(record, indent=2, ensure_ascii=False)
// gives for the same records.
const std::string kDefaultText = R"({
  "first": true,
  "auto_start": true,
  "auto_sync": true,
  "auto_backup": true,
  "auto_corvane": true,
  "auto_varnelx": true,
  "auto_ostravel": true,
  "path": {
    "forever": "",
    "retail": "",
    "classic": "",
    "titan": "",
    "anniversary": "",
    "era": ""
  },
  "sync_account": {
    "forever": {},
    "retail": {},
    "classic": {},
    "titan": {},
    "anniversary": {},
    "era": {}
  }
})";

TEST(Settings, MissingFileGivesDefaultsAndWritesNothing) {
    TempDir dir;
    Record record = load_config(dir / "config.json");
    EXPECT_EQ(dump_config(record), kDefaultText);
    EXPECT_EQ(record, varnel::settings::default_record());
    EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
}

TEST(Settings, RetiredFlavourAndSwitchesAreMigratedWithoutTouchingTheFile) {
    TempDir dir;
    const std::string stored =
        R"({"path": {"en_classic": "C:\\Games\\World of Warcraft\\_classic_", "retail": "D:/WoW/_retail_"}, )"
        R"("auto_varnelai": false, "overview_game_version": "en_classic", "auto_sync": false})";
    write_file(dir / "config.json", stored);

    Record record = load_config(dir / "config.json");
    EXPECT_EQ(dump_config(record), R"({
  "path": {
    "retail": "D:/WoW/_retail_",
    "forever": "",
    "classic": "",
    "titan": "",
    "anniversary": "",
    "era": ""
  },
  "overview_game_version": "classic",
  "auto_sync": false,
  "first": true,
  "auto_start": true,
  "auto_backup": true,
  "auto_corvane": true,
  "auto_varnelx": true,
  "auto_ostravel": true,
  "sync_account": {
    "forever": {},
    "retail": {},
    "classic": {},
    "titan": {},
    "anniversary": {},
    "era": {}
  }
})");
    EXPECT_EQ(read_file(dir / "config.json"), stored);
}

TEST(Settings, UnknownMembersNumbersAndUnicodeSurviveLoadAndSave) {
    TempDir dir;
    const std::string stored =
        R"({"sync_account": {"retail": {"账号一": true, "测试账号": true}, "era": {}}, "first": false, )"
        R"("custom": {"f": [1e100, 0.1, 1e15, 1234567890123456.0, 1e16, 1e-05, 0.0001, -0.0, 5e-324, )"
        R"(2.5E3, 1.7976931348623157e308], "s": "\u007f/\u0001\t\"\\😀\u00e9", "e": {}, "a": [], )"
        R"("n": null, "i": -9223372036854775808, "u": 18446744073709551615, )"
        R"("nest": [[{}], {"x": [true]}]}, "overview_columns": {"en_classic": {"raids": []}, )"
        R"("retail": {"raids": [["a", "b"]], "currencies": []}}, "overview_filters": "not an object"})";
    const std::string expected = R"({
  "sync_account": {
    "retail": {
      "账号一": true,
      "测试账号": true
    },
    "era": {},
    "forever": {},
    "classic": {},
    "titan": {},
    "anniversary": {}
  },
  "first": false,
  "custom": {
    "f": [
      1e+100,
      0.1,
      1000000000000000.0,
      1234567890123456.0,
      1e+16,
      1e-05,
      0.0001,
      -0.0,
      5e-324,
      2500.0,
      1.7976931348623157e+308
    ],
)"
                                 "    \"s\": \"\177/\\u0001\\t\\\"\\\\\360\237\230\200\303\251\",\n"
                                 R"(    "e": {},
    "a": [],
    "n": null,
    "i": -9223372036854775808,
    "u": 18446744073709551615,
    "nest": [
      [
        {}
      ],
      {
        "x": [
          true
        ]
      }
    ]
  },
  "overview_columns": {
    "retail": {
      "raids": [
        [
          "a",
          "b"
        ]
      ],
      "currencies": []
    }
  },
  "overview_filters": "not an object",
  "auto_start": true,
  "auto_sync": true,
  "auto_backup": true,
  "auto_corvane": true,
  "auto_varnelx": true,
  "auto_ostravel": true,
  "path": {
    "forever": "",
    "retail": "",
    "classic": "",
    "titan": "",
    "anniversary": "",
    "era": ""
  }
})";
    write_file(dir / "config.json", stored);
    Record record = load_config(dir / "config.json");
    save_config(record, dir / "config.json");
    EXPECT_EQ(read_file(dir / "config.json"), expected);
    // The written form reads back to itself.
    EXPECT_EQ(dump_config(load_config(dir / "config.json")), expected);
}

// Integers beyond 64 bits are written back digit for digit, wherever they stand; the ones just
// inside the range, and floats of the same size, keep their own forms.
TEST(Settings, IntegersBeyondSixtyFourBitsAreWrittenBackAsRead) {
    struct Case {
        const char* stored;
        const char* written;
    };
    const Case cases[] = {
        {"18446744073709551616", "18446744073709551616"},
        {"-9223372036854775809", "-9223372036854775809"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"100000000000000000000000000000000000000000000000000000000000000000000001",
         "100000000000000000000000000000000000000000000000000000000000000000000001"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.8446744073709552e19", "1.8446744073709552e+19"},
        {"18446744073709551616.0", "1.8446744073709552e+19"},
        {"1E20", "1e+20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir dir;
        write_file(dir / "config.json", std::string(R"({"custom": {"n": )") + c.stored +
                                            R"(, "list": [)" + c.stored + R"(, {"deep": )" +
                                            c.stored + "}]}}");
        save_config(load_config(dir / "config.json"), dir / "config.json");
        const std::string text = read_file(dir / "config.json");
        const std::string n = std::string("\"n\": ") + c.written + ",\n";
        const std::string element = std::string("\n      ") + c.written + ",\n";
        const std::string deep = std::string("\"deep\": ") + c.written + "\n";
        EXPECT_NE(text.find(n), std::string::npos) << text;
        EXPECT_NE(text.find(element), std::string::npos) << text;
        EXPECT_NE(text.find(deep), std::string::npos) << text;
        // and the written file reads back to the same text
        EXPECT_EQ(dump_config(load_config(dir / "config.json")), text);
    }
}

TEST(Settings, FloatsAreWrittenInTheirShortestForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1e100, "1e+100"},
        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {9.5e15, "9500000000000000.0"},
        {1.5e16, "1.5e+16"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {123456789.123, "123456789.123"},
        {1e-300, "1e-300"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e22, "1e+22"},
        {100.0, "100.0"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump_config(Record(c.value)), c.text) << c.text;
    }
}

TEST(Settings, DamagedFilesLoadAsDefaults) {
    const std::string cases[] = {
        "\xEF\xBB\xBF{\"first\": false}",                // byte-order mark
        R"({"first": false, "path": {"retail": "D:/W)",  // truncated mid-object
        "",
        "[1, 2]",
        "\"text\"",
        R"({"first": false, "path": "D:/WoW"})",
        R"({"first": false, "sync_account": ["a"]})",
        "{\"first\": false, \"path\": {\"retail\": \"\xC3\x28\"}}",  // not UTF-8
        R"({"first": false} trailing)",
        R"({"first": NaN})",
        R"({"first": false, "deep": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
    };
    for (const auto& text : cases) {
        TempDir dir;
        write_file(dir / "config.json", text);
        EXPECT_EQ(dump_config(load_config(dir / "config.json")), kDefaultText)
            << text.substr(0, 60);
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "config.json");  // cannot be read as a file
    EXPECT_EQ(dump_config(load_config(dir / "config.json")), kDefaultText);
}

TEST(Settings, DuplicateMembersKeepTheLastValueAtTheFirstPlace) {
    TempDir dir;
    write_file(dir / "config.json", R"({"x": 1, "first": false, "x": 2})");
    std::string text = dump_config(load_config(dir / "config.json"));
    EXPECT_TRUE(text.starts_with("{\n  \"x\": 2,\n  \"first\": false,\n  \"auto_start\": true,"))
        << text;
}

TEST(Settings, FailedSaveThrowsAndUnwritableRecordLeavesTheFile) {
    TempDir dir;
    EXPECT_THROW(save_config(varnel::settings::default_record(), dir / "missing" / "config.json"),
                 std::filesystem::filesystem_error);

    write_file(dir / "config.json", "{}");
    Record record = varnel::settings::default_record();
    record["bad"] = std::string("\xFF\xFE");
    EXPECT_ANY_THROW(save_config(record, dir / "config.json"));
    EXPECT_EQ(read_file(dir / "config.json"), "{}");
}

// A save ended at any moment (the program killed, the machine off) leaves either the settings
// as they were or the new ones, whole, never a cut file that would load as defaults.
TEST(Settings, ASaveCutOffAtAnyMomentLeavesTheOldSettingsOrTheNew) {
#ifdef _WIN32
    GTEST_SKIP() << "cut off through fork and SIGKILL";
#else
    TempDir dir;
    const std::filesystem::path file = dir / "config.json";
    Record before = varnel::settings::default_record();
    before["note"] = std::string("before");
    Record after = varnel::settings::default_record();
    after["note"] = std::string(16 << 20, 'x');  // a save long enough to be cut in the middle
    save_config(before, file);
    const std::string before_text = read_file(file);
    const std::string after_text = varnel::settings::dump_config(after);
    // Cut points spread over the time a whole save takes here.
    const auto started = std::chrono::steady_clock::now();
    save_config(after, file);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    for (int step = 0; step <= 40; ++step) {
        const auto delay_us = whole.count() * step / 40;
        SCOPED_TRACE(delay_us);
        save_config(before, file);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            save_config(after, file);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = read_file(file);
        EXPECT_TRUE(now == before_text || now == after_text)
            << now.size() << " bytes, neither the old settings nor the new";
    }
#endif
}

TEST(SettingsStore, UpdateSavesAndWorkersNeverSeeHalfAChange) {
    TempDir dir;
    varnel::settings::SettingsStore store(dir / "config.json");
    EXPECT_EQ(store.snapshot(), varnel::settings::default_record());

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            store.read([&](const Record& r) {
                // The interface thread always changes both members together.
                if (r["path"]["retail"] != r["path"]["era"]) ++torn;
                return 0;
            });
        }
    });
    for (int i = 0; i < 200; ++i) {
        store.update([&](Record& r) {
            r["path"]["retail"] = "D:/WoW/" + std::to_string(i);
            r["path"]["era"] = "D:/WoW/" + std::to_string(i);
        });
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);

    Record on_disk = load_config(dir / "config.json");
    EXPECT_EQ(on_disk["path"]["retail"], "D:/WoW/199");
    EXPECT_EQ(read_file(dir / "config.json"), dump_config(store.snapshot()));
}

TEST(SettingsStore, ChineseAccountNamesAreWrittenAsUtf8) {
    TempDir dir;
    varnel::settings::SettingsStore store(dir / "config.json");
    store.update([](Record& r) { r["sync_account"]["retail"]["主账号"] = true; });
    std::string text = read_file(dir / "config.json");
    EXPECT_NE(text.find("\"retail\": {\n      \"主账号\": true\n    },"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

}  // namespace

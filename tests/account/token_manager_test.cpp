// The token store on real files: first run, key loss, damaged files, named users, owner-only
// permissions, the process-wide instance, and tokens exchanged with Python's cryptography.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "account/fernet.h"
#include "account/token_manager.h"
#include "app/log.h"
#include "support/temp_dir.h"

namespace varnel::account {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::write_file;

fs::perms mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST(TokenManager, FirstRunMakesOwnerOnlyFolderAndKeyButNoTokenFile) {
    TempDir dir;
    const fs::path folder = dir / "Roaming" / "VarnelVIP";
    log::Capture log;
    TokenManager store(folder);
    ASSERT_TRUE(store.has_cipher());
    EXPECT_EQ(mode(folder), fs::perms::owner_all);
    const std::string key = read_file(folder / "key.bin");
    EXPECT_EQ(key.size(), 44u);  // no line end
    EXPECT_NO_THROW(Fernet{key});
    EXPECT_EQ(mode(folder / "key.bin"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(store.get_token(), std::optional<std::string>(""));
    EXPECT_FALSE(fs::exists(folder / "token.json"));
    EXPECT_TRUE(log.contains("正在获取加密器"));
    EXPECT_TRUE(log.contains("没有token"));
}

TEST(TokenManager, SavedTokenIsEncryptedOwnerOnlyAndReadsBack) {
    TempDir dir;
    write_file(dir / "token.json", R"({"other": "保留", "token": "old"})");
    const std::string token = "a1b2c3-登录-token";
    {
        log::Capture log;
        TokenManager store(dir.path());
        ASSERT_TRUE(store.save_token(token));
        EXPECT_EQ(store.get_token(), token);
        EXPECT_TRUE(log.contains("token获取成功"));
        EXPECT_FALSE(log.contains(token));
    }
    const std::string text = read_file(dir / "token.json");
    EXPECT_EQ(text.find("a1b2c3"), std::string::npos);
    for (unsigned char c : text) EXPECT_LT(c, 0x80);  // ASCII only, other keys escaped
    const auto stored = json::parse(text);
    EXPECT_EQ(stored["other"], "保留");
    EXPECT_EQ(stored.dump(4, ' ', true), text);  // four-space indentation
    EXPECT_EQ(Fernet(read_file(dir / "key.bin")).decrypt(stored["token"].get<std::string>()),
              token);
    EXPECT_EQ(mode(dir / "token.json"), fs::perms::owner_read | fs::perms::owner_write);
    // A second run with the same key reads it too.
    EXPECT_EQ(TokenManager(dir.path()).get_token(), token);
}

TEST(TokenManager, KeyDeletedBetweenRunsGivesNullAndRemovesTheEntry) {
    TempDir dir;
    TokenManager first(dir.path());
    ASSERT_TRUE(first.save_token("secret-token"));
    fs::remove(dir / "key.bin");
    // The running store built its cipher once: it still reads the token.
    EXPECT_EQ(first.get_token(), "secret-token");

    log::Capture log;
    TokenManager next(dir.path());
    EXPECT_EQ(next.get_token(), std::nullopt);
    EXPECT_TRUE(log.contains("token获取失败"));
    EXPECT_FALSE(json::parse(read_file(dir / "token.json")).contains("token"));
    EXPECT_EQ(next.get_token(), std::optional<std::string>(""));
}

TEST(TokenManager, AlteredEntryIsRemoved) {
    // A token of the service's usual length: a change to its MAC alone leaves a ciphertext that
    // still decrypts and unpads, so only the MAC check can refuse it.
    const std::string token = "4f9c2d7e8a1b3c5d6e7f8091a2b3c4d5e6f708192a3b4c5d";
    struct Case {
        const char* label;
        std::size_t byte;  // counted from the end of the decoded token
    };
    const Case cases[] = {{"a byte of the MAC", 5},
                          {"the last byte of the first block", 32 + 48 + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        TokenManager store(dir.path());
        ASSERT_TRUE(store.save_token(token));
        json stored = json::parse(read_file(dir / "token.json"));
        auto bytes = urlsafe_b64decode(stored["token"].get<std::string>());
        ASSERT_TRUE(bytes);
        ASSERT_GT(bytes->size(), c.byte);
        (*bytes)[bytes->size() - c.byte] ^= 0x01;
        stored["token"] = urlsafe_b64encode(*bytes);
        stored["keep"] = 1;
        write_file(dir / "token.json", stored.dump());
        EXPECT_EQ(store.get_token(), std::nullopt);
        const auto after = json::parse(read_file(dir / "token.json"));
        EXPECT_FALSE(after.contains("token"));
        EXPECT_EQ(after["keep"], 1);
    }
}

TEST(TokenManager, EmptyStoredTokenReadsEmptyAndStays) {
    TempDir dir;
    write_file(dir / "token.json", R"({"token": ""})");
    TokenManager store(dir.path());
    EXPECT_EQ(store.get_token(), std::optional<std::string>(""));
    EXPECT_EQ(json::parse(read_file(dir / "token.json"))["token"], "");
}

TEST(TokenManager, ClearWithoutTokenRewritesUnchanged) {
    TempDir dir;
    const std::string text = json{{"a", 1}, {"b", {{"c", "d"}}}}.dump(4, ' ', true);
    write_file(dir / "token.json", text);
    TokenManager store(dir.path());
    store.clear_token();
    EXPECT_EQ(read_file(dir / "token.json"), text);
    ASSERT_TRUE(store.save_token("t"));
    store.clear_token();
    EXPECT_EQ(json::parse(read_file(dir / "token.json")), json::parse(text));
}

TEST(TokenManager, DamagedFilesAreReplaced) {
    TempDir dir;
    write_file(dir / "key.bin", "not a key");
    write_file(dir / "token.json", "{not json");
    TokenManager store(dir.path());
    ASSERT_TRUE(store.has_cipher());
    EXPECT_NO_THROW(Fernet{read_file(dir / "key.bin")});
    EXPECT_EQ(store.get_token(), std::optional<std::string>(""));
    ASSERT_TRUE(store.save_token("x"));
    EXPECT_EQ(json::parse(read_file(dir / "token.json")).size(), 1u);
}

// A link where key.bin belongs is never written through: the key lands in a new owner-only file
// of its own, and the link's target stays as it was.
TEST(TokenManager, KeyIsNeverWrittenThroughALink) {
    struct Case {
        const char* label;
        bool target_exists;
    } cases[] = {{"dangling link", false}, {"link to a file that is no key", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path folder = dir / "store";
        const fs::path elsewhere = dir / "elsewhere" / "stolen.bin";
        fs::create_directories(folder);
        fs::create_directories(elsewhere.parent_path());
        if (c.target_exists) write_file(elsewhere, "not a key");
        fs::create_symlink(elsewhere, folder / "key.bin");
        TokenManager store(folder);
        ASSERT_TRUE(store.has_cipher());
        EXPECT_FALSE(fs::is_symlink(folder / "key.bin"));
        EXPECT_EQ(mode(folder / "key.bin"), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NO_THROW(Fernet{read_file(folder / "key.bin")});
        if (c.target_exists)
            EXPECT_EQ(read_file(elsewhere), "not a key");
        else
            EXPECT_FALSE(fs::exists(elsewhere));
        ASSERT_TRUE(store.save_token("kept"));
        EXPECT_EQ(store.get_token(), "kept");
    }
}

TEST(TokenManager, NamedUsersUseTheirOwnEntries) {
    TempDir dir;
    TokenManager store(dir.path());
    ASSERT_TRUE(store.save_token("main"));
    ASSERT_TRUE(store.save_token("alt", std::string("bob")));
    EXPECT_EQ(store.get_token(std::string("bob")), "alt");
    EXPECT_EQ(store.get_token(std::string("nobody")), "main");  // falls back to "token"
    store.clear_token(std::string("bob"));
    EXPECT_EQ(store.get_token(std::string("bob")), "main");
    EXPECT_TRUE(json::parse(read_file(dir / "token.json"))["tokens"].empty());
}

TEST(TokenManager, WithoutAnyUsableKeyNothingIsStored) {
    TempDir dir;
    // key.bin is a folder that can be neither read as a key, nor removed, nor written.
    fs::create_directories(dir / "key.bin" / "inside");
    write_file(dir / "token.json", R"({"token": "gAAAA"})");
    log::Capture log;
    TokenManager store(dir.path());
    EXPECT_FALSE(store.has_cipher());
    EXPECT_FALSE(store.save_token("lost"));
    EXPECT_TRUE(log.contains("加密器初始化失败，无法保存token"));
    EXPECT_EQ(store.get_token(), std::optional<std::string>(""));
    EXPECT_TRUE(log.contains("加密器初始化失败，无法获取token"));
    EXPECT_EQ(json::parse(read_file(dir / "token.json"))["token"], "gAAAA");
}

TEST(TokenManager, SharedStoreIsCreatedOnce) {
    TempDir a, b;
    TokenManager& first = TokenManager::shared(a.path(), "first.json");
    TokenManager& second = TokenManager::shared(b.path(), "second.json", "other.bin");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.token_path(), a / "first.json");
    EXPECT_TRUE(fs::exists(a / "key.bin"));
    EXPECT_FALSE(fs::exists(b / "other.bin"));
}

// Runs python3 with the cryptography package on the store's folder.
int run_python(const TempDir& work, const fs::path& folder, const std::string& script) {
    write_file(work / "script.py", script);
    const std::string command =
        "python3 '" + (work / "script.py").string() + "' '" + folder.string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TokenManager, TokensInteroperateWithPythonCryptography) {
    TempDir work, dir;
    TokenManager store(dir.path());
    ASSERT_TRUE(store.save_token("令牌-from-C++"));
    ASSERT_EQ(run_python(work, dir.path(), R"(
import json, sys, pathlib
from cryptography.fernet import Fernet
d = pathlib.Path(sys.argv[1])
f = Fernet((d / "key.bin").read_bytes())
data = json.loads((d / "token.json").read_text())
assert f.decrypt(data["token"].encode()).decode("utf-8") == "令牌-from-C++"
data["token"] = f.encrypt("令牌-from-Python".encode("utf-8")).decode("ascii")
(d / "token.json").write_text(json.dumps(data, indent=4))
)"),
              0);
    EXPECT_EQ(store.get_token(), "令牌-from-Python");
}

}  // namespace
}  // namespace varnel::account

#pragma once
// The encrypted store of the login token: token.json (the Fernet-encrypted token) and key.bin
// (this installation's own key) in a per-user folder that only its owner may read. The token is
// never logged. Called from the interface thread and the token-check timer thread; an internal
// lock keeps the two from interleaving a read-change-write of the file.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "account/fernet.h"

namespace varnel::account {

class TokenManager {
  public:
    // Sets up the folder (created with its parents, owner-only) and the cipher: reads key.bin,
    // or makes a new key when it is missing or unusable.
    explicit TokenManager(std::filesystem::path folder, std::string token_file = "token.json",
                          std::string key_file = "key.bin");

    // The process's one store: the first call creates it, later calls return that same store
    // and ignore their arguments.
    static TokenManager& shared(const std::filesystem::path& folder,
                                const std::string& token_file = "token.json",
                                const std::string& key_file = "key.bin");

    // VarnelVIP in the user's roaming data folder.
    static std::filesystem::path default_folder();

    // Encrypts and stores `token` under "token" (or tokens[username]). False without a cipher
    // (logged, nothing stored); file errors throw.
    bool save_token(std::string_view token, const std::optional<std::string>& username = {});
    // The token in clear; "" when none (or an empty one) is stored or there is no cipher;
    // nothing after a failure, in which case the stored entry has been removed.
    std::optional<std::string> get_token(const std::optional<std::string>& username = {});
    // Removes the entry; the file is written back in every case. File errors throw.
    void clear_token(const std::optional<std::string>& username = {});

    bool has_cipher() const { return cipher_ != nullptr; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& token_path() const { return token_path_; }
    const std::filesystem::path& key_path() const { return key_path_; }

  private:
    void set_up_cipher();
    void clear_locked(const std::optional<std::string>& username);

    std::filesystem::path folder_;
    std::filesystem::path token_path_;
    std::filesystem::path key_path_;
    std::unique_ptr<Fernet> cipher_;
    std::mutex mutex_;
};

}  // namespace varnel::account

#pragma once
// A fresh folder under the system's temporary folder, removed with its content on destruction.

#include <filesystem>
#include <string>
#include <string_view>

namespace varnel::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Whole-file helpers for tests: binary, no newline translation.
std::string read_file(const std::filesystem::path& file);
// The same, empty where no regular file is (yet).
std::string read_file_or_empty(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view content);

// The build tree's folders, for tests that start built programs.
std::filesystem::path source_dir();
std::filesystem::path binary_dir();

}  // namespace varnel::test

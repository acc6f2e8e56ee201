#pragma once
// Strict validation and extraction of an add-on package (a ZIP archive). Any thread; one
// archive per call.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel::addons {

inline constexpr std::uint64_t MAX_ADDON_DOWNLOAD_SIZE = 537'935'888;
inline constexpr std::uint64_t MAX_ADDON_FILES = 30'000;
inline constexpr std::uint64_t MAX_ADDON_UNCOMPRESSED_SIZE = 536'870'912;
inline constexpr std::uint64_t MAX_COMPRESSION_RATIO = 1'000;

// An unsafe or inconsistent package, or an install step that did not complete. The message is
// the user-facing text.
class AddonPackageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An install step that did not complete (a locked or unwritable game folder, a conflicting
// entry). The package itself may be fine, so a cached copy is kept.
class InstallStepError : public AddonPackageError {
  public:
    using AddonPackageError::AddonPackageError;
};

// Throws AddonPackageError when one part of a member name is unsafe on Windows.
void _validate_windows_zip_part(std::string_view part);

// Validates the whole archive first, then extracts it under `extract_dir` and checks the
// packaged .toc version. Returns extract_dir/<addon>.
std::filesystem::path extract_validated_addon_zip(const std::filesystem::path& package_path,
                                                  const std::filesystem::path& extract_dir,
                                                  std::string_view addon,
                                                  std::string_view expected_version);

// The value of the first line starting "## Version:" (the next non-blank line when that one
// is blank), trimmed; empty when there is none.
std::string toc_version_line(std::string_view toc_text, bool* found);

}  // namespace varnel::addons

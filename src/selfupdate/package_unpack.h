#pragma once
// Unpacking the downloaded program package. Any thread (one call per archive).

#include <cstddef>
#include <filesystem>
#include <stdexcept>

namespace varnel::selfupdate {

class UnpackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Extracts the ZIP archive `archive` into `destination` (emptied first). Every member lands
// below `destination`: members whose names are absolute, carry a drive or have a ".." part are
// skipped; backslashes count as separators; a member stored as a link is written as a plain
// file. Unix permission bits recorded in the archive are kept for the owner's execute right.
// A member whose data are longer or shorter than its declared size is refused as damaged.
// Returns the number of files written; throws UnpackError (or std::filesystem errors).
std::size_t extract_package(const std::filesystem::path& archive,
                            const std::filesystem::path& destination);

}  // namespace varnel::selfupdate

#pragma once
// Shared file routines: logged removal, atomic replacement, file-name parts. Any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

// Removes a file, a folder tree, a link or a junction at `path`, never entering a link's
// target. Logs the outcome; never throws.
void delete_file(const std::filesystem::path& path);

// Atomic replacement through ".<name>.<8 random>.tmp" in the target's folder, flushed and
// forced to disk, then renamed over the target. Throws on failure; the target is then
// unchanged. Text is written as UTF-8 bytes with no newline translation.
void _atomic_write_text(const std::filesystem::path& path, std::string_view text);
void _atomic_write_bytes(const std::filesystem::path& path, std::string_view data);

// ".lua" for "Corvane.LUA"; "" without an extension (a hidden file's leading dot is none).
std::string GetFileType(const std::string& file_name);
// The input without that extension.
std::string GetFileName(const std::string& file_name);

}  // namespace varnel

#pragma once
// Snapshot names of the local backup folder Varnel_Backups. Pure functions; any thread.

#include <ctime>
#include <string>
#include <string_view>

namespace varnel::sync {

inline constexpr std::string_view kBackupFolderName = "Varnel_Backups";
inline constexpr int maxBackup = 30;
inline constexpr int backupTime = 1800;  // seconds between automatic backups

// Eight digits, an underscore, six digits.
bool has_snapshot_form(std::string_view name);
// The form, and a real date and time (month 1-12, a day of that month, 00:00:00-23:59:59).
bool is_snapshot_name(std::string_view name);
// "20250131_235959" for that local time.
std::string snapshot_name(const std::tm& local);
// "2025-01-31 23:59:59"; throws std::invalid_argument without the snapshot form.
std::string _format_time(std::string_view name);

}  // namespace varnel::sync

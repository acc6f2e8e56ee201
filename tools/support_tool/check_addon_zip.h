#pragma once
// varnel-tool check-addon-zip: the add-on package check of the installer, from the command line.

#include <string>

namespace varnel::tool {

// Validates and extracts FILE as the package of ADDON at VERSION into a temporary folder with
// the installer's own code, prints "OK <file count>" or the refusal, and returns the exit code.
int check_addon_zip(const std::string& addon, const std::string& version, const std::string& file);

}  // namespace varnel::tool

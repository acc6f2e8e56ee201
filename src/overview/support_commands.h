#pragma once
// The overview's commands of the support tool (varnel-tool). Run on the tool's main thread.
//   varnel-tool lua-dump [--stats] FILE
//       the value the reader makes of FILE as JSON (a table as an array of [key, value] pairs
//       in table order), or the reader's message and exit 1; with --stats only the number of
//       values and the deepest nesting
//   varnel-tool characters WTF_ACCOUNT_FOLDER FLAVOUR
//       one JSON object per character of a scan (version, account, realm, name, name_cell,
//       gold_cell), then one {"problem": text} per problem

#include <cstdio>
#include <string>
#include <vector>

namespace varnel::overview {

// args[0] is the program, args[1] the command; returns the exit code, or -1 when args[1] is
// not one of these commands.
int support_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace varnel::overview

#pragma once
// The description of an exception that both logs (the tray program's and the updater's) write
// below an error record: "Traceback: <type>: <text>", then one "Caused by <type>: <text>" line
// per nested exception (std::throw_with_nested), with readable type names. Any thread.

#include <exception>
#include <string>

namespace varnel::log {

std::string exception_text(const std::exception& e);
// The same for a captured exception; "Traceback: unknown exception" for one of another type.
std::string exception_text(std::exception_ptr e);

}  // namespace varnel::log

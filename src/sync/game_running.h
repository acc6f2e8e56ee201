#pragma once
// Whether the game runs from one of the configured installations, through the system's
// process listing. Any thread.

#include <string>
#include <vector>

#include "addons/flavours.h"

namespace varnel::sync {

// Flavours of `paths` whose game executable (<folder>/<its executable name>) is running, in
// flavour order.
std::vector<std::string> running_games(const addons::PathTable& paths);

}  // namespace varnel::sync

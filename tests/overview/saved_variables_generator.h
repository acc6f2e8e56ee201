#pragma once
// Generated Corvane.lua texts for tests and benchmarks: realistic ones in the layout and style
// the game writes (tab indentation, bracketed keys, "-- [n]" markers, Chinese names), and
// hostile ones that use every corner of the accepted syntax. Deterministic for a seed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel::test {

// A file of about `target_bytes` (never much less) with characters spread over several
// realms, each with player info, currencies, lockouts, bags, equipment and cooldowns.
std::string realistic_saved_variables(std::size_t target_bytes, std::uint64_t seed);

// A valid file whose meaning every Lua 5.4 interpreter agrees on with our reader: random
// spacing and comments, both quote styles, escapes, number notations, separators, nil fields,
// repeated keys and deep nesting (at most `max_depth` levels).
std::string hostile_saved_variables(std::uint64_t seed, int max_depth = 40);

}  // namespace varnel::test

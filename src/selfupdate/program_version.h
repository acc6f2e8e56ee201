#pragma once
// Ordering of program version texts such as "2.10.0". Any thread.

#include <string_view>

namespace varnel::selfupdate {

// <0, 0 or >0 as `a` is older than, equal to or newer than `b`. Hyphens count as dots; parts
// compare as whole numbers (blanks around them and a plus sign allowed), element by element; a
// shorter prefix is older ("2.7" < "2.7.0").
// Throws std::invalid_argument when a part is not a decimal number.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace varnel::selfupdate

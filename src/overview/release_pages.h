#pragma once
// Gives the whole memory pages inside a buffer back to the system while the buffer stays
// allocated; their content is lost (reads see zeros or stale bytes). The reader uses it for
// the part of a file's text it has already consumed. Any thread, on memory it owns.

#include <cstddef>

namespace varnel::overview {

// Releases every whole page within [data, data + size); returns the bytes released.
std::size_t release_pages(char* data, std::size_t size);

}  // namespace varnel::overview

#pragma once
// Gives the whole memory pages inside a buffer back to the system while the buffer stays
// allocated; their content is lost (reads see zeros or stale bytes). The reader uses it for
// the part of a file's text it has already consumed, and takes the blocks of its documents
// from here. Any thread, on memory it owns.

#include <cstddef>

namespace varnel::overview {

// Releases every whole page within [data, data + size); returns the bytes released.
std::size_t release_pages(char* data, std::size_t size);

// A fresh zeroed block of `size` bytes straight from the system, asked to be backed by large
// pages where the system offers them (far fewer page faults while a big document fills it);
// nullptr when the system refuses. Give it back with free_pages and the same size.
void* allocate_pages(std::size_t size);
void free_pages(void* block, std::size_t size);

}  // namespace varnel::overview

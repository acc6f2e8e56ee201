#pragma once
// Memory straight from the system, for large documents that fill it at once. Any thread.

#include <cstddef>

namespace varnel::platform {

// A fresh zeroed block of `size` bytes straight from the system, asked to be backed by large
// pages where the system offers them (far fewer page faults while a big document fills it);
// nullptr when the system refuses. Give it back with free_pages and the same size.
void* allocate_pages(std::size_t size);
void free_pages(void* block, std::size_t size);

}  // namespace varnel::platform

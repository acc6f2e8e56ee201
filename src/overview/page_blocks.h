#pragma once
// Memory for the overview's documents straight from the system. Any thread.

#include <cstddef>

namespace varnel::overview {

// A fresh zeroed block of `size` bytes straight from the system, asked to be backed by large
// pages where the system offers them (far fewer page faults while a big document fills it);
// nullptr when the system refuses. Give it back with free_pages and the same size.
void* allocate_pages(std::size_t size);
void free_pages(void* block, std::size_t size);

}  // namespace varnel::overview

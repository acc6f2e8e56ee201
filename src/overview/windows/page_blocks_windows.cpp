#ifndef _WIN32
#error "page_blocks_windows.cpp is the Windows backend"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "overview/page_blocks.h"

namespace varnel::overview {

void* allocate_pages(std::size_t size) {
    // Large pages need a privilege players do not have; committed pages are zeroed on first use.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_pages(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace varnel::overview

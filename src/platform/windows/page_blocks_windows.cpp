#ifndef _WIN32
#error "page_blocks_windows.cpp is the Windows backend"
#endif

#include "platform/windows/win32.h"

#include <cstdint>

#include "platform/page_blocks.h"

namespace varnel::platform {

void* allocate_pages(std::size_t size) {
    // Large pages need a privilege players do not have; committed pages are zeroed on first use.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_pages(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace varnel::platform

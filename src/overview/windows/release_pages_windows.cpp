#ifndef _WIN32
#error "release_pages_windows.cpp is the Windows backend"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "overview/release_pages.h"

namespace varnel::overview {

std::size_t release_pages(char* data, std::size_t size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const auto page = static_cast<std::uintptr_t>(info.dwPageSize);
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end <= begin) return 0;
    // The content is of no further interest; unlocking an unlocked range drops the pages from
    // the working set.
    if (!VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESET, PAGE_READWRITE)) {
        return 0;
    }
    VirtualUnlock(reinterpret_cast<void*>(begin), end - begin);
    return end - begin;
}

void* allocate_pages(std::size_t size) {
    // Large pages need a privilege players do not have; committed pages are zeroed on first use.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_pages(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace varnel::overview

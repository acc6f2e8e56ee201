#ifndef __linux__
#error "page_blocks_linux.cpp is the Linux backend"
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/page_blocks.h"

namespace varnel::platform {

void* allocate_pages(std::size_t size) {
    // Large pages need 2 MiB alignment: map a little more and trim both ends.
    constexpr std::size_t kLarge = 2u << 20;
    void* mapped =
        mmap(nullptr, size + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const auto block = (base + kLarge - 1) & ~static_cast<std::uintptr_t>(kLarge - 1);
    if (block > base) munmap(mapped, block - base);
    const std::uintptr_t tail = block + size;
    if (base + size + kLarge > tail)
        munmap(reinterpret_cast<void*>(tail), base + size + kLarge - tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(block), size, MADV_HUGEPAGE);  // advice; plain pages work too
#endif
    return reinterpret_cast<void*>(block);
}

void free_pages(void* block, std::size_t size) { munmap(block, size); }

}  // namespace varnel::platform

#ifndef __linux__
#error "release_pages_linux.cpp is the Linux backend"
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "overview/release_pages.h"

namespace varnel::overview {

std::size_t release_pages(char* data, std::size_t size) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end <= begin) return 0;
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0) return 0;
    return end - begin;
}

}  // namespace varnel::overview

#include "platform/big_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace tracemark {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }
}  // namespace

BigBlock::BigBlock(std::size_t bytes, Pages pages) {
    if (bytes == 0) return;
    const std::size_t size = roundedUp(bytes, kHugePage);
    // Map one huge page more than needed and give back what lies outside the aligned part.
    void* mapped =
        ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundedUp(start, kHugePage);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + kHugePage - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    data_ = reinterpret_cast<void*>(aligned);
    size_ = size;
#ifdef MADV_HUGEPAGE
    if (pages == Pages::Huge) ::madvise(data_, size_, MADV_HUGEPAGE);  // a request: refused or ignored
#else
    (void)pages;
#endif
}

BigBlock::~BigBlock() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace tracemark

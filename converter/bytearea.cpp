/*
 * Backs each area with its own anonymous private mapping, which a move hands over and release()
 * unmaps.
 */
#include "converter/bytearea.h"

#include <new>
#include <sys/mman.h>

namespace zarvelglobe {

bytearea::bytearea(std::size_t size) : size_(size) {
    // mmap refuses a length of 0, so an empty area keeps a null pointer.
    if (size == 0) return;
    void* mapped =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the area works the same, just slower.
    ::madvise(mapped, size, MADV_HUGEPAGE);
#endif
    data_ = static_cast<std::uint8_t*>(mapped);
}

bytearea& bytearea::operator=(bytearea&& other) noexcept {
    // Without this test, a self-move would unmap its own memory.
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void bytearea::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace zarvelglobe

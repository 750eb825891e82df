// A large zero-filled byte array straight from the kernel: no separate
// clearing pass, and on Linux backed by huge pages where the system allows,
// which saves most of the page faults of the cubes and the file buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvelglobe {

class bytearea {
  public:
    bytearea() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit bytearea(std::size_t size);
    bytearea(bytearea&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    bytearea& operator=(bytearea&& other) noexcept;
    bytearea(const bytearea&) = delete;
    bytearea& operator=(const bytearea&) = delete;
    ~bytearea() { release(); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void release();
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zarvelglobe

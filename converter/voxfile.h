// Byte-level pieces of the .vox format and the file writer.
#pragma once

#include "converter/bytearea.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarvelglobe {

inline constexpr std::uint32_t voxversion = 150;
inline constexpr std::uint32_t chunkheaderbytes = 12; // id, content size, children size
inline constexpr std::uint32_t sizecontentbytes = 12; // model size x, y, z
inline constexpr std::uint32_t voxelrecordbytes = 4;  // x, y, z, colour index
inline constexpr std::uint32_t voxelcountbytes = 4;
inline constexpr std::uint32_t paletteentries = 256;
inline constexpr std::uint32_t paletteentrybytes = 4; // r, g, b, a
inline constexpr std::uint32_t palettebytes = paletteentries * paletteentrybytes;
inline constexpr std::uint32_t largestcoordinate = 255;

// MAIN's children: SIZE, XYZI and RGBA with their headers.
inline constexpr std::uint64_t mainchildrenbytes(std::uint64_t voxelcount) {
    return chunkheaderbytes + sizecontentbytes + chunkheaderbytes + voxelcountbytes +
           voxelrecordbytes * voxelcount + chunkheaderbytes + palettebytes;
}
// The whole file: magic, version, MAIN's header, its children.
inline constexpr std::uint64_t voxfilebytes(std::uint64_t voxelcount) {
    return 4 + 4 + chunkheaderbytes + mainchildrenbytes(voxelcount);
}
static_assert(voxfilebytes(0) == 1096);

// One voxel as it is stored: x, y, z (from the model's minimum corner) and
// the colour index, a byte each.
struct voxelrecord {
    std::uint8_t x, y, z, colorindex;
};
static_assert(sizeof(voxelrecord) == voxelrecordbytes);

// The two field forms of the format.
enum class fieldform { u32, byte };

// Up to four bytes of one encoded field.
struct fieldbytes {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t size = 0;
};

// n in the field form, least significant byte first; throws conversion_error
// when n does not fit (negative, or too large for the form).
fieldbytes bytes16(fieldform form, std::int64_t n);
// The ASCII codes of four characters.
fieldbytes tobary(char c1, char c2, char c3, char c4);

// The bytes of a whole file, appended in order into room of a fixed size.
class voxbuffer {
  public:
    explicit voxbuffer(std::size_t capacity) : area_(capacity) {}
    void append(const fieldbytes& field) { append(field.bytes.data(), field.size); }
    void append(const std::uint8_t* bytes, std::size_t count);
    // Room for count more bytes, written in place; commit them afterwards.
    std::uint8_t* room(std::size_t count);
    void commit(std::size_t count) { size_ += count; }
    // Replaces bytes already in the buffer, from offset on.
    void overwrite(std::size_t offset, const voxbuffer& bytes);
    const std::uint8_t* data() const { return area_.data(); }
    std::size_t size() const { return size_; }

  private:
    bytearea area_;
    std::size_t size_ = 0;
};

// A chunk header: the id, numb as the content size, no children.
void tobary2(voxbuffer& buffer, std::int64_t numb, char c1, char c2, char c3, char c4);

// Writes the bytes to a new file beside path and renames it over path once
// it is complete, so that path holds either its old content or all of the
// new; throws conversion_error naming path and the cause.
void writewholefile(const std::string& path, const std::uint8_t* bytes, std::size_t size);

} // namespace zarvelglobe

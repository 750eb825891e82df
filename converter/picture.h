// The picture library layer: decoding, RGBA conversion, cropping and
// nearest-neighbour resizing through gdk-pixbuf.
#pragma once

#include "converter/zarvelglobe.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarvelglobe {

// A picture as 8-bit RGBA, rows from the top, 4 bytes a pixel, no padding.
struct picture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* pixel(std::int64_t row, std::int64_t column) const {
        return rgba.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(column)) *
                                 4;
    }
};

// The whole file; throws conversion_error naming the file and the cause.
std::vector<std::uint8_t> readwholefile(const std::string& path);

// Decodes a picture from bytes in memory, the format recognised from the
// content alone; name is used in error messages only.
picture decodepicture(const std::uint8_t* data, std::size_t size, const std::string& name);

// readwholefile, then decodepicture.
picture loadpicture(const std::string& path);

// The box from (left, top) inclusive to (width - right, height - bottom)
// exclusive; throws conversion_error when the box is empty or outside.
picture croppicture(const picture& source, std::int64_t left, std::int64_t top, std::int64_t right,
                    std::int64_t bottom);

// Nearest-neighbour resize; throws conversion_error for a side below 1.
picture resizenearest(const picture& source, std::int64_t width, std::int64_t height);

} // namespace zarvelglobe

// Hand-built PNG files of the kinds gdk-pixbuf cannot save (grey, palette,
// 16-bit, no alpha), stored uncompressed.
#pragma once

#include <cstdint>
#include <vector>

namespace zarveltest {

enum class pngcolour : std::uint8_t { grey = 0, rgb = 2, palette = 3, greyalpha = 4, rgba = 6 };

// samples: the raw samples of every row, without the filter byte; for
// 16-bit pictures two bytes per sample, most significant first. palette:
// r, g, b triplets for palette pictures.
std::vector<std::uint8_t> pngfile(int width, int height, int bitdepth, pngcolour colour,
                                  const std::vector<std::uint8_t>& samples,
                                  const std::vector<std::uint8_t>& palette = {});

} // namespace zarveltest

// Octree colour quantisation of an RGBA buffer, alpha being a fourth axis.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvelglobe {

// Replaces every pixel of rgba (pixelcount pixels of r, g, b, a) in place by
// its palette colour and returns the number of colours used, at most
// maxcolours (1 to 255). Deterministic; no dithering. A buffer holding no
// more than maxcolours distinct colours is left unchanged. A pixel with alpha
// 32 or less keeps alpha 32 or less, one above 32 keeps alpha above 32, and
// alpha 0 stays 0.
int octreequantise(std::uint8_t* rgba, std::size_t pixelcount, int maxcolours);

} // namespace zarvelglobe

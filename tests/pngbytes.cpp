/*
 * Builds a complete PNG file in memory without a compressor. pngfile puts a filter byte before
 * each row, zlibstored wraps the rows in uncompressed blocks with a checksum, and chunk frames
 * each part with its length and CRC. Arguments are not checked: the height must not be zero, and
 * the samples must divide evenly into rows.
 */
#include "tests/pngbytes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zarveltest {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(std::vector<std::uint8_t>& out, std::string_view type,
           const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so these two are joined first.
    std::vector<std::uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// A zlib stream of stored deflate blocks.
std::vector<std::uint8_t> zlibstored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // Runs once even for empty input, because the stream needs a block marked as last.
    do {
        // A stored block has a 16-bit length: 70000 bytes become blocks of 65535 and 4465.
        const std::size_t piece = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + piece == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(piece & 0xFF));
        out.push_back(static_cast<std::uint8_t>(piece >> 8));
        // The length is repeated inverted, low byte first: 4465 is written 71 11, then 8E EE.
        out.push_back(static_cast<std::uint8_t>(~piece & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~piece >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + piece));
        at += piece;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

} // namespace

std::vector<std::uint8_t> pngfile(int width, int height, int bitdepth, pngcolour colour,
                                  const std::vector<std::uint8_t>& samples,
                                  const std::vector<std::uint8_t>& palette) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {static_cast<std::uint8_t>(bitdepth),
                                 static_cast<std::uint8_t>(colour), 0, 0, 0});
    chunk(out, "IHDR", header);
    if (!palette.empty()) chunk(out, "PLTE", palette);
    // Taken from the data, so no bit depth arithmetic is needed; rows of less than 8 bits per
    // sample must come padded to whole bytes.
    const std::size_t rowbytes = samples.size() / static_cast<std::size_t>(height);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto begin =
            samples.begin() + static_cast<std::ptrdiff_t>(rowbytes * static_cast<std::size_t>(y));
        raw.insert(raw.end(), begin, begin + static_cast<std::ptrdiff_t>(rowbytes));
    }
    chunk(out, "IDAT", zlibstored(raw));
    chunk(out, "IEND", {});
    return out;
}

} // namespace zarveltest

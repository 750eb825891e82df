// Quantises a raw RGBA file (as written by ImageMagick's rgba: format) and
// writes the result; prints the colours used and the median time of a few runs.
#include "converter/octree.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Odd, so that the median is one measured value: index 10 has ten runs on either side.
constexpr int timedruns = 21;
constexpr int channels = 4;

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: quantise_tool IN.raw OUT.raw [colours]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> source((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // A file that fails to open leaves source empty, and a size of 0 passes the remainder test, so
    // is_open is checked as well.
    if (!in.is_open() || in.bad() || source.size() % channels != 0) {
        std::cerr << "cannot read RGBA pixels from '" << argv[1] << "'\n";
        return 1;
    }
    const int colours = argc == 4 ? std::atoi(argv[3]) : 255;
    std::vector<std::uint8_t> pixels;
    std::vector<double> millis;
    int used = 0;
    for (int run = 0; run < timedruns; ++run) {
        // Each run starts from the untouched source, because octreequantise overwrites its input;
        // the copy lies outside the timed span. The last run's pixels are the ones written out.
        pixels = source;
        const auto start = std::chrono::steady_clock::now();
        used = zarvelglobe::octreequantise(pixels.data(), pixels.size() / channels, colours);
        const auto stop = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    // Only the middle element needs its sorted place, so a full sort is spared; the rest stay
    // unordered.
    std::nth_element(millis.begin(), millis.begin() + timedruns / 2, millis.end());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
    // Closing flushes the buffer, so a write that fails late still shows in the check below.
    out.close();
    if (!out) {
        std::cerr << "cannot write '" << argv[2] << "'\n";
        return 1;
    }
    std::cout << "colours " << used << " median_ms " << millis[timedruns / 2] << "\n";
    return 0;
}

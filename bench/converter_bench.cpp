// Whole conversions, picture decoding and file writing included.
#include "converter/zarvelglobe.h"
#include "tests/testpictures.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr std::int64_t whole = 99999;

// An opaque picture with smooth colour changes and some detail, so that the
// quantiser has real work to do.
zarvelglobe::picture landscape(std::int64_t width, std::int64_t height) {
    zarvelglobe::picture picture{width, height, {}};
    picture.rgba.reserve(static_cast<std::size_t>(width * height * 4));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / static_cast<double>(width);
            const double fy = static_cast<double>(y) / static_cast<double>(height);
            const double wave = 0.5 + 0.5 * std::sin(fx * 40.0 + std::cos(fy * 17.0) * 3.0);
            picture.rgba.insert(picture.rgba.end(),
                                {static_cast<std::uint8_t>(255.0 * fx), static_cast<std::uint8_t>(255.0 * wave),
                                 static_cast<std::uint8_t>(255.0 * fy), 255});
        }
    return picture;
}

void convert(benchmark::State& state, std::int64_t width, std::int64_t d1, bool removehide) {
    zarveltest::tempfolder folder;
    const std::string picpath = folder / "picture.png";
    zarveltest::writepng(picpath, landscape(width, width / 2));
    const std::string voxpath = folder / "picture.vox";
    for (auto _ : state) benchmark::DoNotOptimize(zarvelglobe::mainfunc(picpath, voxpath, whole, d1, removehide));
}

} // namespace

BENCHMARK_CAPTURE(convert, solidball810, 810, whole, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convert, shell810removehide, 810, 2, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convert, solidball640, 640, whole, false)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

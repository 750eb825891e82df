// Whole conversions, picture decoding and file writing included.
//   converter_bench [benchmark options] [PICTURE]
// With a picture, it is converted as it is, in the three requests; without
// one, generated opaque pictures 810 and 640 pixels wide are used.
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
            picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(255.0 * fx),
                                                     static_cast<std::uint8_t>(255.0 * wave),
                                                     static_cast<std::uint8_t>(255.0 * fy), 255});
        }
    return picture;
}

void convert(benchmark::State& state, const std::string& picpath, std::int64_t d1,
             bool removehide) {
    zarveltest::tempfolder folder;
    const std::string voxpath = folder / "picture.vox";
    for (auto _ : state)
        benchmark::DoNotOptimize(zarvelglobe::mainfunc(picpath, voxpath, whole, d1, removehide));
}

void add(const std::string& name, const std::string& picpath, std::int64_t d1, bool removehide) {
    benchmark::RegisterBenchmark(name.c_str(), convert, picpath, d1, removehide)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zarveltest::tempfolder folder;
    if (argc > 1) {
        add("solidball", argv[1], whole, false);
        add("shell2removehide", argv[1], 2, true);
    } else {
        const std::string wide = folder / "810.png", narrow = folder / "640.png";
        zarveltest::writepng(wide, landscape(810, 405));
        zarveltest::writepng(narrow, landscape(640, 320));
        add("solidball810", wide, whole, false);
        add("shell810removehide", wide, 2, true);
        add("solidball640", narrow, whole, false);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Time of octreequantise on 810x405 pictures: the photographs that
// bench/quantquality prepares as raw RGBA files (in $ZARVEL_PHOTO_DIR, by
// default /tmp/zarvelphotos), and two made-up pictures that need no files.
#include "converter/octree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int width = 810;
constexpr int height = 405;
// Widening width first does the product in std::size_t: 328050 pixels, so a picture takes 1312200
// bytes.
constexpr std::size_t pixelcount = std::size_t{width} * height;
constexpr int channels = 4;
constexpr int colours = 255;

// Smooth colour ramps with a little noise, like a photograph's gradients.
std::vector<std::uint8_t> rampspicture() {
    std::vector<std::uint8_t> rgba(pixelcount * channels);
    // The fixed seed gives the same picture on each run, so timings can be compared.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-6, 6);
    // Noise can push a ramp out of range: 0 - 4 would wrap to 252 in the cast, so it is held at 0.
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p =
                rgba.data() + (std::size_t{static_cast<unsigned>(y)} * width + x) * channels;
            p[0] = clamp(x * 255 / width + noise(random));
            p[1] = clamp(y * 255 / height + noise(random));
            p[2] = clamp((x + y) * 255 / (width + height) + noise(random));
            // Full alpha puts every pixel in one alpha class, so the quantiser's tree has a single
            // root.
            p[3] = 255;
        }
    return rgba;
}

// Every pixel its own random colour, alpha included: the worst case.
std::vector<std::uint8_t> noisepicture() {
    std::vector<std::uint8_t> rgba(pixelcount * channels);
    std::mt19937 random(2);
    for (std::uint8_t& v : rgba)
        v = static_cast<std::uint8_t>(random());
    return rgba;
}

void quantise(benchmark::State& state, const std::vector<std::uint8_t>& source) {
    // octreequantise works in place, so each iteration needs a fresh copy: the pixels left by the
    // one before have at most 255 colours, and it would return right after counting them.
    std::vector<std::uint8_t> work(source.size());
    int used = 0;
    for (auto _ : state) {
        // The copy stays out of the measured time.
        state.PauseTiming();
        std::copy(source.begin(), source.end(), work.begin());
        state.ResumeTiming();
        used = zarvelglobe::octreequantise(work.data(), pixelcount, colours);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["colours"] = used;
}

// The pixels move into the registered lambda, because the benchmark runs only after this call has
// returned.
void registerpicture(const std::string& name, std::vector<std::uint8_t> rgba) {
    benchmark::RegisterBenchmark(
        ("octreequantise/" + name).c_str(),
        [rgba = std::move(rgba)](benchmark::State& state) { quantise(state, rgba); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(15)
        ->ReportAggregatesOnly(true);
}

void registerphotos() {
    const char* dir = std::getenv("ZARVEL_PHOTO_DIR");
    const std::filesystem::path folder = dir ? dir : "/tmp/zarvelphotos";
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // made-up pictures still run.
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".raw") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> rgba((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        // quantise passes pixelcount whatever the vector holds, so a shorter file would be read
        // past its end; other sizes are skipped.
        if (rgba.size() == pixelcount * channels) registerpicture(file.stem().string(), rgba);
    }
}

} // namespace

int main(int argc, char** argv) {
    registerphotos();
    registerpicture("ramps", rampspicture());
    registerpicture("noise", noisepicture());
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows; an argument still left over ends the program before
    // anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Checks octreequantise, which overwrites an RGBA buffer with a limited number of colours and
 * returns how many it used. Input is made in code from fixed seeds or simple formulas, and a copy
 * is kept where the result must be compared with it. Small helpers turn a buffer into a pixel
 * count or a set of distinct colours, so the returned number can be held against what the buffer
 * really contains. Several tests rest on three alpha classes: 0, 1 to 32, and 33 to 255.
 */
#include "converter/octree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pixels = std::vector<std::uint8_t>;
constexpr int channels = 4;

std::size_t count(const pixels& rgba) {
    return rgba.size() / channels;
}

// Packs each pixel into one number, red in the top byte and alpha in the lowest, and lets the set
// drop duplicates. Alpha is part of the colour, so one grey with alpha 32 and 33 gives two
// entries. The size must be a multiple of four, or the last step reads past the end.
std::set<std::uint32_t> colours(const pixels& rgba) {
    std::set<std::uint32_t> found;
    for (std::size_t i = 0; i < rgba.size(); i += channels)
        found.insert(std::uint32_t{rgba[i]} << 24 | std::uint32_t{rgba[i + 1]} << 16 |
                     std::uint32_t{rgba[i + 2]} << 8 | rgba[i + 3]);
    return found;
}

// n pixels of random colour; alpha drawn from [alphalow, alphahigh].
pixels randompixels(std::size_t n, unsigned seed, int alphalow = 0, int alphahigh = 255) {
    // The seed repeats the same pixels on every run, but another standard library may map the
    // generator to the ranges differently, so tests must not count on particular values.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_int_distribution<int> alpha(alphalow, alphahigh);
    pixels rgba;
    for (std::size_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch)
            rgba.push_back(static_cast<std::uint8_t>(channel(random)));
        rgba.push_back(static_cast<std::uint8_t>(alpha(random)));
    }
    return rgba;
}

// A picture-like buffer: smooth ramps with noise, alpha varying across the
// visibility line.
pixels rampswithalpha(int width, int height) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-5, 5);
    // Noise can push a ramp outside a byte. A plain cast would wrap -5 to 251 and put bright
    // specks in the dark end.
    const auto clamp = [](int v) {
        return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    pixels rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgba.push_back(clamp(x * 255 / width + noise(random)));
            rgba.push_back(clamp(y * 255 / height + noise(random)));
            rgba.push_back(clamp(128 + noise(random) * 10));
            // Alpha climbs from 0 to 63 and starts again every 64 columns, so a full ramp crosses
            // 32 halfway; sums below zero become 0, which adds fully transparent pixels.
            rgba.push_back(clamp((x % 64) + noise(random)));
        }
    return rgba;
}

struct exactcase {
    std::string name;
    pixels rgba;
    int maxcolours;
};

pixels repeated(std::initializer_list<std::uint8_t> colour, std::size_t times) {
    pixels rgba;
    for (std::size_t i = 0; i < times; ++i)
        rgba.insert(rgba.end(), colour);
    return rgba;
}

// Red is i itself, so the colours differ for n up to 256 and repeat beyond. The other channels
// wrap or share values: i = 37 gives 37, 3, 18, 218, and i = 36 has the same blue, 18.
pixels distinctcolours(int n) {
    pixels rgba;
    for (int i = 0; i < n; ++i) {
        // Spread over all four channels, close together in places.
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7),
                     static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(255 - i)});
    }
    return rgba;
}

TEST(octreequantise, fewcoloursstayexactly) {
    pixels alphaonly;
    for (int a = 0; a < 10; ++a)
        alphaonly.insert(alphaonly.end(), {90, 90, 90, static_cast<std::uint8_t>(a * 25)});
    pixels straddling;
    // Two colours one alpha step apart but on different sides of 32. Both fit the limit of 2, so
    // neither may be altered.
    for (int i = 0; i < 50; ++i)
        straddling.insert(straddling.end(), {200, 10, 10, static_cast<std::uint8_t>(32 + i % 2)});
    const std::vector<exactcase> cases = {
        {"one pixel", {1, 2, 3, 4}, 255},
        {"one colour many times", repeated({9, 8, 7, 6}, 1000), 1},
        {"two colours", {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}, 2},
        {"255 colours", distinctcolours(255), 255},
        {"16 colours in 16", distinctcolours(16), 16},
        {"colours differing in alpha only", alphaonly, 255},
        {"alpha 32 and 33 side by side", straddling, 2},
    };
    for (const exactcase& c : cases) {
        pixels rgba = c.rgba;
        const int used = zarvelglobe::octreequantise(rgba.data(), count(rgba), c.maxcolours);
        EXPECT_EQ(rgba, c.rgba) << c.name;
        EXPECT_EQ(used, static_cast<int>(colours(c.rgba).size())) << c.name;
    }
}

TEST(octreequantise, emptybufferusesnocolour) {
    EXPECT_EQ(zarvelglobe::octreequantise(nullptr, 0, 255), 0);
}

TEST(octreequantise, rejectsacolourlimitoutside1to255) {
    pixels rgba{1, 2, 3, 4};
    EXPECT_THROW(zarvelglobe::octreequantise(rgba.data(), 1, 0), std::invalid_argument);
    EXPECT_THROW(zarvelglobe::octreequantise(rgba.data(), 1, 256), std::invalid_argument);
}

TEST(octreequantise, manycoloursbecomeatmostthelimit) {
    const pixels original = randompixels(100000, 1);
    // The limits 2 and 1 are below the number of alpha classes, so classes have to share a colour
    // there; the returned count must still match the buffer.
    for (int limit : {255, 100, 16, 3, 2, 1}) {
        pixels rgba = original;
        const int used = zarvelglobe::octreequantise(rgba.data(), count(rgba), limit);
        const std::size_t found = colours(rgba).size();
        EXPECT_EQ(static_cast<std::size_t>(used), found) << limit;
        EXPECT_LE(used, limit);
        EXPECT_GE(used, 1);
    }
}

TEST(octreequantise, usesthefulllimitwhenithas) {
    // Thousands of colours: a good quantiser does not leave entries unused.
    pixels rgba = rampswithalpha(200, 100);
    const int used = zarvelglobe::octreequantise(rgba.data(), count(rgba), 255);
    EXPECT_GE(used, 240);
}

TEST(octreequantise, keepseachpixelonitssideofthevisibilityline) {
    // Many colours with alpha all around 32, and a share of fully transparent ones.
    pixels original = randompixels(30000, 2, 20, 45);
    const pixels transparent = randompixels(5000, 3, 0, 0);
    original.insert(original.end(), transparent.begin(), transparent.end());
    const pixels wide = randompixels(20000, 4);
    original.insert(original.end(), wide.begin(), wide.end());
    // Three is the smallest limit that can give each alpha class a colour of its own, so both
    // checks below must hold for it too.
    for (int limit : {255, 40, 3}) {
        pixels rgba = original;
        zarvelglobe::octreequantise(rgba.data(), count(rgba), limit);
        for (std::size_t i = 3; i < rgba.size(); i += channels) {
            // Alpha may move within its class but not out of it: 20 may become 31 but not 33, and
            // 1 must not become 0.
            ASSERT_EQ(rgba[i] <= 32, original[i] <= 32)
                << "pixel " << i / channels << " limit " << limit;
            ASSERT_EQ(rgba[i] == 0, original[i] == 0)
                << "pixel " << i / channels << " limit " << limit;
        }
    }
}

TEST(octreequantise, sharesclassesonlywhenthelimitistoosmall) {
    // Three classes, two colours allowed: the undrawn ones share a colour,
    // the drawn ones stay drawn.
    pixels original = randompixels(3000, 5, 0, 0);
    const pixels faint = randompixels(3000, 6, 1, 32);
    const pixels drawn = randompixels(3000, 7, 33, 255);
    original.insert(original.end(), faint.begin(), faint.end());
    original.insert(original.end(), drawn.begin(), drawn.end());
    pixels rgba = original;
    EXPECT_EQ(zarvelglobe::octreequantise(rgba.data(), count(rgba), 2), 2);
    for (std::size_t i = 3; i < rgba.size(); i += channels)
        ASSERT_EQ(rgba[i] <= 32, original[i] <= 32) << "pixel " << i / channels;
}

TEST(octreequantise, isdeterministic) {
    const pixels original = rampswithalpha(300, 200);
    pixels first = original;
    const int firstused = zarvelglobe::octreequantise(first.data(), count(first), 255);
    for (int run = 0; run < 3; ++run) {
        pixels again = original;
        EXPECT_EQ(zarvelglobe::octreequantise(again.data(), count(again), 255), firstused);
        EXPECT_EQ(again, first);
    }
}

TEST(octreequantise, keepsclosecoloursapart) {
    // 600 grey levels packed into a narrow range, each in a block: more than
    // the limit, but a close approximation must still be possible.
    pixels rgba;
    // i = 5 gives 101, 101, 102, 255. Blue takes 100, 102, 104 or 106 within each group of four,
    // which makes 600 distinct colours of ten pixels each.
    for (int i = 0; i < 600; ++i)
        for (int k = 0; k < 10; ++k)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(100 + i / 4),
                                     static_cast<std::uint8_t>(100 + i / 4),
                                     static_cast<std::uint8_t>(100 + i % 4 * 2), 255});
    const pixels original = rgba;
    const int used = zarvelglobe::octreequantise(rgba.data(), count(rgba), 255);
    EXPECT_GE(used, 200);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        ASSERT_LE(std::abs(rgba[i] - original[i]), 2) << "byte " << i;
}

TEST(octreequantise, keepsmeansexactwhensumsoutgrow32bits) {
    // More white pixels than 2^32 / 255: their channel sums need more than
    // 32 bits, so a lost carry would shift the white palette colour.
    const std::size_t white = (std::size_t{1} << 24) + (std::size_t{1} << 20);
    // These push the number of colours past the limit. A buffer that fits the limit must come back
    // unchanged and would show nothing about the sums.
    pixels rgba = randompixels(std::size_t{1} << 20, 8, 255, 255);
    const std::size_t firstwhite = rgba.size();
    rgba.resize(rgba.size() + white * channels, 255);
    zarvelglobe::octreequantise(rgba.data(), count(rgba), 255);
    for (std::size_t i = firstwhite; i < rgba.size(); ++i)
        ASSERT_EQ(rgba[i], 255) << "byte " << i;
}

TEST(octreequantise, paletteismeanofthepixelsitreplaces) {
    // Two tight groups far apart and a limit of 2: each group becomes its mean.
    pixels rgba;
    // Red is 10, 11 and 12 a hundred times each, mean 11; in the next group green is 100 to 104
    // sixty times each, mean 102. The means are whole, so no rounding rule enters the test.
    for (int i = 0; i < 300; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(10 + i % 3), 20, 30, 255});
    for (int i = 0; i < 300; ++i)
        rgba.insert(rgba.end(), {200, static_cast<std::uint8_t>(100 + i % 5), 50, 128});
    EXPECT_EQ(zarvelglobe::octreequantise(rgba.data(), count(rgba), 2), 2);
    const std::set<std::uint32_t> expected = {11u << 24 | 20u << 16 | 30u << 8 | 255u,
                                              200u << 24 | 102u << 16 | 50u << 8 | 128u};
    EXPECT_EQ(colours(rgba), expected);
}

} // namespace

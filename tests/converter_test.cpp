/*
 * Checks the conversion of a picture into a VOX file from the outside: a test writes a picture
 * into the fixture's folder, runs mainfunc on it and compares the resulting file with bytes worked
 * out here. The expected bytes come from voxfile, which lays out a whole file from records and a
 * palette, or from modelbyformula, which computes those records cell by cell; other tests read
 * single fields at fixed offsets with read32. Failing requests come from a table and must throw
 * conversion_error and leave the folder as it was.
 */
#include "converter/voxfile.h"
#include "converter/zarvelglobe.h"
#include "tests/pngbytes.h"
#include "tests/testpictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zarveltest;
using ::testing::HasSubstr;
using zarvelglobe::conversion_error;
using zarvelglobe::mainfunc;

namespace {

// Larger than the picture heights and radii used here, so as a height limit it keeps every row and
// as a thickness it makes the ball solid: with r = 10 the inner radius is max(10 - 99999, 0) = 0.
constexpr std::int64_t whole = 99999; // what the window sends for an empty field
// The two ends of the range show that extreme limits and thicknesses still give a model or a
// conversion_error, where careless arithmetic on them would overflow.
constexpr std::int64_t int64min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64max = std::numeric_limits<std::int64_t>::max();

// An independent little-endian reader and writer for the expectations.
void le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The lowest byte goes first: 1076 is 0x434 and becomes 34 04 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// at + 3 must lie inside bytes, since operator[] checks nothing.
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The bytes are promoted to int before the shift. The last one needs the unsigned cast,
    // because 128 or more shifted left by 24 does not fit in a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
// Copies exactly four characters and no terminator, so a three-letter name needs its padding
// blank, as in "VOX ".
void id(std::vector<std::uint8_t>& out, const char* name) {
    out.insert(out.end(), name, name + 4);
}

// The four bytes stand in the order they have in the file. c is a palette index counted from 1,
// since 0 marks an empty cell in modelbyformula.
struct expectedrecord {
    std::uint8_t x, y, z, c;
};

// Lays out a whole file. With n records the fields land where the tests read them: the size of
// MAIN's children at 16, the model size at 32, 36 and 40, the XYZI size at 48, n at 56, the
// records from 60 and the palette from 72 + 4n. The total is 1096 + 4n bytes.
std::vector<std::uint8_t> voxfile(std::uint32_t sx, std::uint32_t sy, std::uint32_t sz,
                                  const std::vector<expectedrecord>& records,
                                  const std::vector<std::array<std::uint8_t, 4>>& palette) {
    const auto n = static_cast<std::uint32_t>(records.size());
    std::vector<std::uint8_t> out;
    id(out, "VOX "), le32(out, 150);
    // MAIN has no content of its own, only children, counted with their 12-byte headers: SIZE
    // takes 12 + 12, XYZI 12 + 4 + 4n and RGBA 12 + 1024, which adds up to 1076 + 4n.
    id(out, "MAIN"), le32(out, 0), le32(out, 1076 + 4 * n);
    id(out, "SIZE"), le32(out, 12), le32(out, 0), le32(out, sx), le32(out, sy), le32(out, sz);
    // The content is the 4-byte count followed by 4 bytes for each record, hence 4n + 4.
    id(out, "XYZI"), le32(out, 4 * n + 4), le32(out, 0), le32(out, n);
    for (const auto& r : records)
        out.insert(out.end(), {r.x, r.y, r.z, r.c});
    id(out, "RGBA"), le32(out, 1024), le32(out, 0);
    // RGBA has a fixed length, so unused entries are filled with zeros. Entry i holds the colour
    // of index i + 1.
    for (std::size_t i = 0; i < 256; ++i) {
        const auto entry = i < palette.size() ? palette[i] : std::array<std::uint8_t, 4>{};
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

// The colour of pixel (y, x) in the pictures with one colour per pixel.
std::array<std::uint8_t, 4> distinct(std::int64_t y, std::int64_t x) {
    // The casts wrap above 255, yet the colours stay different for x below 128 and y below 32,
    // because 10x and 40y repeat modulo 256 only after 128 and 32 steps.
    return {static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(40 * y + 1), 7, 255};
}

zarvelglobe::picture distinctpicture(std::int64_t width, std::int64_t height) {
    // The pixels go in row by row from the top, 4 bytes each without padding, so pixel (y, x)
    // starts at (y * width + x) * 4.
    zarvelglobe::picture picture{width, height, {}};
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const auto c = distinct(y, x);
            picture.rgba.insert(picture.rgba.end(), c.begin(), c.end());
        }
    return picture;
}

class converter : public ::testing::Test {
  public:
    // Returns the path of the PNG. A second call with the same name in one test writes to the same
    // path, so bytes to be compared later must be read first.
    std::string picture(const zarvelglobe::picture& content, const std::string& name = "pic.png") {
        const std::string path = folder / name;
        writepng(path, content);
        return path;
    }
    // Converts to the same out.vox on each call and returns its bytes, so earlier results stay
    // valid after the file is replaced. The defaults ask for a solid ball with no rows cut off.
    std::vector<std::uint8_t> convert(const std::string& picpath, std::int64_t heightlimit = whole,
                                      std::int64_t d1 = whole, bool removehide = false) {
        const std::string voxpath = folder / "out.vox";
        EXPECT_EQ(mainfunc(picpath, voxpath, heightlimit, d1, removehide), voxpath);
        return readbytes(voxpath);
    }
    // Public, because the picture makers in the table of bad requests reach it from outside the
    // class.
    tempfolder folder;
};

// The 8 by 4 picture puts r = 1: layer 0 samples row 3, layer 1 row 2, and
// the columns are 0, 1, 0 (wrapped from 8) and 4.
TEST_F(converter, eightbyfourspherebytebybyte) {
    const std::string pic = picture(distinctpicture(8, 4));
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            palette.push_back(distinct(y, x));
    // Palette entries follow the pixels row by row and indices start at 1: pixel (3, 4) has index
    // 3 * 8 + 4 + 1 = 29.
    const auto index = [](int y, int x) { return static_cast<std::uint8_t>(y * 8 + x + 1); };

    // With r = 1 the cube has 2 cells a side and its centre at (1, 1, 1). Of its 8 cells these
    // four lie within distance 1, listed by z, then y, then x.
    const std::vector<expectedrecord> ball{{1, 1, 0, index(3, 4)},
                                           {1, 0, 1, index(2, 1)},
                                           {0, 1, 1, index(2, 0)},
                                           {1, 1, 1, index(2, 4)}};
    EXPECT_EQ(convert(pic), voxfile(2, 2, 2, ball, palette));
    // Nothing is hidden here: the largest coordinate is 1, and a cell would have to be above 0 and
    // below 1 - 1 to be tested.
    EXPECT_EQ(convert(pic, whole, whole, true), voxfile(2, 2, 2, ball, palette));
    // Thickness 0 makes the inner radius equal r, so the centre cell at distance 0 drops out and
    // the three cells at distance 1 stay.
    EXPECT_EQ(convert(pic, whole, 0), voxfile(2, 2, 2, {ball[0], ball[1], ball[2]}, palette));
    EXPECT_EQ(convert(pic, int64max, int64max), voxfile(2, 2, 2, ball, palette));
    // Row 2 is the top layer's row: a limit of 2 keeps everything, and the
    // bottom layer (row 3) goes with a limit of 2 only from 3 down.
    EXPECT_EQ(convert(pic, 2),
              voxfile(2, 2, 1,
                      {{1, 0, 0, index(2, 1)}, {0, 1, 0, index(2, 0)}, {1, 1, 0, index(2, 4)}},
                      palette));
}

TEST_F(converter, propertiesofawholesolidball) {
    // Blocks of 4 by 4 pixels: 128 colours, few enough to stay exact.
    const auto block = [](std::int64_t y, std::int64_t x) { return distinct(y / 4, x / 4); };
    // The width gives r = 64 / 3.141592 * 0.5 = 10.18, cut to 10, and so a cube of 20 cells a
    // side.
    zarvelglobe::picture content{64, 32, {}};
    for (std::int64_t y = 0; y < 32; ++y)
        for (std::int64_t x = 0; x < 64; ++x) {
            const auto c = block(y, x);
            content.rgba.insert(content.rgba.end(), c.begin(), c.end());
        }
    const std::string pic = picture(content); // r = 10
    const auto file = convert(pic);
    // n comes from the file itself; the size check right below must stop the test if it is wrong,
    // since the later offsets are built on it.
    const std::size_t n = read32(file, 56);
    ASSERT_EQ(file.size(), 1096 + 4 * n);
    EXPECT_EQ(read32(file, 16), file.size() - 20);
    EXPECT_EQ(read32(file, 48), 4 * n + 4);
    EXPECT_EQ(read32(file, 32), 20u);
    EXPECT_EQ(read32(file, 36), 20u);
    EXPECT_EQ(read32(file, 40), 20u);

    // Every cell within radius 10 of the centre, in z, y, x order.
    std::size_t at = 60, expected = 0;
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // The squared distance avoids rounding. Cell 0 lies exactly 10 from the centre and
                // belongs to the ball, while 19 is the last index, so the model is 20 wide and not
                // 21.
                if ((x - 10) * (x - 10) + (y - 10) * (y - 10) + (z - 10) * (z - 10) > 100) continue;
                ++expected;
                // Stops the test before it reads past the records if the file holds fewer of them
                // than the ball has cells.
                ASSERT_LT(at, 60 + 4 * n);
                EXPECT_EQ(file[at], x);
                EXPECT_EQ(file[at + 1], y);
                EXPECT_EQ(file[at + 2], z);
                at += 4;
            }
    EXPECT_EQ(n, expected);

    // The palette lists the colours in order of first appearance, rows from the top.
    std::vector<std::array<std::uint8_t, 4>> order;
    std::map<std::array<std::uint8_t, 4>, int> seen;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (seen.emplace(block(y, x), 0).second) order.push_back(block(y, x));
    // Indices are single bytes and 0 is taken for empty cells, which leaves 255 colours.
    ASSERT_LE(order.size(), 255u);
    const std::size_t palette = 72 + 4 * n;
    for (std::size_t i = 0; i < 256; ++i) {
        const auto entry = i < order.size() ? order[i] : std::array<std::uint8_t, 4>{};
        EXPECT_TRUE(std::equal(entry.begin(), entry.end(),
                               file.begin() + static_cast<std::ptrdiff_t>(palette + 4 * i)))
            << "entry " << i;
    }
    EXPECT_EQ(convert(pic), file) << "the same request gives the same bytes";
}

// Removing hidden voxels of a solid ball drops exactly the cells whose six
// neighbours lie in the ball, inside the tested index range.
TEST_F(converter, removehidekeepsthesurface) {
    const std::string pic = picture(solidpicture(64, 32, 200, 100, 50));
    const int r = 10, n = 20;
    auto inball = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < n && y < n && z < n &&
               (x - r) * (x - r) + (y - r) * (y - r) + (z - r) * (z - r) <= r * r;
    };
    std::size_t kept = 0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                if (!inball(x, y, z)) continue;
                // The upper bound is n - 2 because the last coordinate is 19 and testing stops
                // before 19 - 1. Cell (18, 10, 10) therefore stays although its six neighbours lie
                // in the ball, while (17, 10, 10) goes.
                const bool tested = x > 0 && y > 0 && z > 0 && x < n - 2 && y < n - 2 && z < n - 2;
                const bool hidden = tested && inball(x - 1, y, z) && inball(x + 1, y, z) &&
                                    inball(x, y - 1, z) && inball(x, y + 1, z) &&
                                    inball(x, y, z - 1) && inball(x, y, z + 1);
                kept += !hidden;
            }
    const auto file = convert(pic, whole, whole, true);
    EXPECT_EQ(read32(file, 56), kept);
    EXPECT_EQ(read32(file, 32), 20u) << "the model size is that of the shell";
}

TEST_F(converter, alphafilterdropsvoxelsbutkeepsboxandpalette) {
    auto content = solidpicture(64, 32, 9, 9, 9, 32);
    // Offset 3 in a pixel is its alpha. Row 20 thus gets a second colour, and both alphas, 32 and
    // 5, are too low for a voxel to be written.
    for (std::int64_t x = 0; x < 64; ++x)
        content.rgba[static_cast<std::size_t>((20 * 64 + x) * 4 + 3)] = 5;
    const auto file = convert(picture(content));
    // 1096 bytes is a file with no records at all. The model size is still 20, so transparent
    // cells count for the box, and the palette then starts at 72 + 4 * 0.
    ASSERT_EQ(file.size(), 1096u);
    EXPECT_EQ(read32(file, 16), 1076u);
    EXPECT_EQ(read32(file, 48), 4u);
    EXPECT_EQ(read32(file, 32), 20u);
    EXPECT_EQ(read32(file, 40), 20u);
    const std::vector<std::uint8_t> palette(file.begin() + 72, file.begin() + 80);
    EXPECT_EQ(palette, (std::vector<std::uint8_t>{9, 9, 9, 32, 9, 9, 9, 5}));

    // Alpha 33 is written.
    const auto opaque = convert(picture(solidpicture(64, 32, 9, 9, 9, 33)));
    EXPECT_GT(read32(opaque, 56), 0u);
}

// 810 / 3.141592 * 0.5 is 128.9, so r = 128 and the coordinates run from 0 to 255, the most a byte
// holds. One pixel more gives r = 129 and is a failing request below.
TEST_F(converter, widestwholesphereconverts) {
    const auto file = convert(picture(solidpicture(810, 405, 10, 20, 30)));
    EXPECT_EQ(file.size(), 35132224u);
    EXPECT_EQ(read32(file, 56), 8782782u);
    for (std::size_t at : {32, 36, 40})
        EXPECT_EQ(read32(file, at), 256u);
}

// The whole model built cell by cell, straight from the formulas, for a
// picture that the quantiser leaves as it is.
std::vector<std::uint8_t> modelbyformula(const zarvelglobe::picture& picture,
                                         std::int64_t heightlimit, std::int64_t d1,
                                         bool removehide) {
    // A colour's index is its place of first appearance plus one. For a repeated colour emplace
    // changes nothing and the palette does not grow.
    std::map<std::array<std::uint8_t, 4>, int> index;
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (std::int64_t y = 0; y < picture.height; ++y)
        for (std::int64_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.pixel(y, x);
            const std::array<std::uint8_t, 4> c{p[0], p[1], p[2], p[3]};
            if (index.emplace(c, static_cast<int>(palette.size()) + 1).second) palette.push_back(c);
        }
    const std::int64_t w = picture.width, h = picture.height;
    // The cast cuts off the fraction. The shortened value of pi is used on purpose throughout, as
    // it decides on which side of a pixel border a sample falls.
    const auto r = static_cast<std::int64_t>(static_cast<double>(w) / 3.141592 * 0.5);
    const std::int64_t n = 2 * r;
    std::vector<int> cube(static_cast<std::size_t>(n * n * n), 0);
    auto cell = [&](std::int64_t z, std::int64_t y, std::int64_t x) -> int& {
        return cube[static_cast<std::size_t>((z * n + y) * n + x)];
    };
    for (std::int64_t zi = 0; zi < n; ++zi)
        for (std::int64_t yi = 0; yi < n; ++yi)
            for (std::int64_t xi = 0; xi < n; ++xi) {
                const double rd = static_cast<double>(r);
                const double u =
                    std::atan2(static_cast<double>(yi - r) / rd, static_cast<double>(xi - r) / rd) /
                        6.283184 +
                    0.5;
                const double v = std::asin(static_cast<double>(zi - r) / rd) / 3.141592 + 0.5;
                // Both casts cut toward zero. In the 8 by 4 picture cell (1, 0, 1) gives u just
                // below 0.25, so u * 8 is 1.9999996 and column 1 is sampled, not 2.
                auto xt = static_cast<std::int64_t>(u * static_cast<double>(w));
                auto yt = h - static_cast<std::int64_t>(v * static_cast<double>(h));
                // Columns wrap around and rows stop at the edge. The cell at angle pi gives xt = w
                // and samples column 0; the lowest layer gives v near 0, so yt = h and the last
                // row is used.
                if (xt < 0) xt = w - 1;
                if (yt < 0) yt = 0;
                if (xt > w - 1) xt = xt - w;
                if (yt > h - 1) yt = h - 1;
                const std::uint8_t* p = picture.pixel(yt, xt);
                // The limit is inclusive and counts rows from the top, so a small limit cuts away
                // the lower layers. Index 0 makes the cell empty.
                cell(zi, yi, xi) = yt <= heightlimit ? index.at({p[0], p[1], p[2], p[3]}) : 0;
            }
    // With r = 16 and d1 = 3 the shell runs from distance 13 to 16; a thickness of r or more gives
    // 0, a solid ball.
    const std::int64_t r2 = std::max<std::int64_t>(r - d1, 0);
    // The minima start far above any coordinate. At least one cell must remain, or the size at the
    // end comes out negative.
    std::int64_t minx = 99999999, miny = minx, minz = minx, maxx = 0, maxy = 0, maxz = 0;
    for (std::int64_t zi = 0; zi < n; ++zi)
        for (std::int64_t yi = 0; yi < n; ++yi)
            for (std::int64_t xi = 0; xi < n; ++xi) {
                const std::int64_t d =
                    (xi - r) * (xi - r) + (yi - r) * (yi - r) + (zi - r) * (zi - r);
                // Cells outside the shell are cleared for good, so the search for hidden voxels
                // sees the hollow inside as empty and keeps the inner surface. Alpha is not looked
                // at here, which lets transparent cells stretch the box.
                if (cell(zi, yi, xi) == 0 || d < r2 * r2 || d > r * r) {
                    cell(zi, yi, xi) = 0;
                    continue;
                }
                minx = std::min(minx, xi), miny = std::min(miny, yi), minz = std::min(minz, zi);
                maxx = std::max(maxx, xi), maxy = std::max(maxy, yi), maxz = std::max(maxz, zi);
            }
    auto opaque = [&](int cid) {
        return cid != 0 && palette[static_cast<std::size_t>(cid - 1)][3] > 32;
    };
    // Records need a pass of their own: the shift by the minima and the test for hidden cells
    // depend on the finished box and on neighbours that come later in the order.
    std::vector<expectedrecord> records;
    for (std::int64_t zi = 0; zi < n; ++zi)
        for (std::int64_t yi = 0; yi < n; ++yi)
            for (std::int64_t xi = 0; xi < n; ++xi) {
                if (!opaque(cell(zi, yi, xi))) continue;
                // The bounds come before the neighbours in the condition, so xi - 1 and xi + 1
                // cannot leave the cube. The upper bound follows the box of what is left, not the
                // cube.
                if (removehide && xi > 0 && yi > 0 && zi > 0 && xi < maxx - 1 && yi < maxy - 1 &&
                    zi < maxz - 1 && opaque(cell(zi - 1, yi, xi)) && opaque(cell(zi + 1, yi, xi)) &&
                    opaque(cell(zi, yi - 1, xi)) && opaque(cell(zi, yi + 1, xi)) &&
                    opaque(cell(zi, yi, xi - 1)) && opaque(cell(zi, yi, xi + 1)))
                    continue;
                // Subtracting the minima makes the model start at 0 on each axis, whatever rows
                // the height limit removed.
                records.push_back({static_cast<std::uint8_t>(xi - minx),
                                   static_cast<std::uint8_t>(yi - miny),
                                   static_cast<std::uint8_t>(zi - minz),
                                   static_cast<std::uint8_t>(cell(zi, yi, xi))});
            }
    return voxfile(static_cast<std::uint32_t>(maxx - minx + 1),
                   static_cast<std::uint32_t>(maxy - miny + 1),
                   static_cast<std::uint32_t>(maxz - minz + 1), records, palette);
}

TEST_F(converter, matchesthemodelbuiltcellbycell) {
    // Blocks of colour, a band of near-transparent pixels and a column of
    // alpha 33, at a width that puts r = 16.
    zarvelglobe::picture content{101, 50, {}};
    for (std::int64_t y = 0; y < 50; ++y)
        for (std::int64_t x = 0; x < 101; ++x) {
            const auto c = distinct(y / 5, x / 9);
            // The band wins over the column where they cross. Together they make 142 colours: 12
            // in 10 blocks of rows, 12 more from the band and 10 more from the column, within the
            // 255 indices.
            const std::uint8_t a = y >= 20 && y < 24 ? 30 : (x == 40 ? 33 : 255);
            content.rgba.insert(content.rgba.end(), {c[0], c[1], c[2], a});
        }
    const std::string pic = picture(content);
    struct request {
        std::int64_t heightlimit, d1;
        bool removehide;
    };
    // With h = 50, limit 49 keeps every row and 8 leaves just the top layer, zi = 31, which
    // samples row 6. Thickness 16 equals r and gives a solid ball, while 15 drops only the centre.
    for (const request& q : std::vector<request>{{whole, whole, false},
                                                 {whole, whole, true},
                                                 {whole, 0, false},
                                                 {whole, 1, true},
                                                 {whole, 3, false},
                                                 {whole, 3, true},
                                                 {30, 2, true},
                                                 {22, whole, true},
                                                 {8, 15, false},
                                                 {49, 16, true}}) {
        SCOPED_TRACE(testing::Message() << "heightlimit " << q.heightlimit << " d1 " << q.d1
                                        << " removehide " << q.removehide);
        EXPECT_EQ(convert(pic, q.heightlimit, q.d1, q.removehide),
                  modelbyformula(content, q.heightlimit, q.d1, q.removehide));
    }
}

TEST_F(converter, formatisrecognisedfromthecontent) {
    const auto content = distinctpicture(16, 8);
    const auto aspng = convert(picture(content, "a.png"));
    EXPECT_EQ(convert(picture(content, "a.jpg")), aspng);
    EXPECT_EQ(convert(picture(content, "noextension")), aspng);
    // The pixels have alpha 255, so the result is the same whether or not the BMP stores alpha. A
    // lossy format would change the colours and could not be compared.
    writepicture(folder / "a.bmp", content, "bmp");
    EXPECT_EQ(convert(folder / "a.bmp"), aspng);
}

// Pixel formats gdk-pixbuf cannot save: each must read as its RGBA colours.
TEST_F(converter, otherpixelformatsbecomergba) {
    struct pixelformat {
        const char* name;
        int depth;
        pngcolour colour;
        std::vector<std::uint8_t> samples, palette;
        std::array<std::uint8_t, 4> expected; // the colour of every pixel
    };
    // A sample here is one whole pixel with all its channels, repeated for the 16 by 8 pixels.
    const auto repeat = [](std::vector<std::uint8_t> sample) {
        std::vector<std::uint8_t> all;
        for (int i = 0; i < 16 * 8; ++i)
            all.insert(all.end(), sample.begin(), sample.end());
        return all;
    };
    // PNG stores 16-bit samples high byte first, so 0x80, 0x00 becomes 128 and 0xC8, 0 becomes
    // 200. The palette case uses entry 1, so black would show that the lookup went wrong.
    const std::vector<pixelformat> formats{
        {"grey", 8, pngcolour::grey, repeat({77}), {}, {77, 77, 77, 255}},
        {"grey 16-bit", 16, pngcolour::grey, repeat({0x80, 0x00}), {}, {128, 128, 128, 255}},
        {"grey with alpha", 8, pngcolour::greyalpha, repeat({60, 100}), {}, {60, 60, 60, 100}},
        {"rgb without alpha", 8, pngcolour::rgb, repeat({1, 2, 3}), {}, {1, 2, 3, 255}},
        {"rgba 16-bit",
         16,
         pngcolour::rgba,
         repeat({0xC8, 0, 0x64, 0, 0x32, 0, 0xFF, 0xFF}),
         {},
         {200, 100, 50, 255}},
        {"palette", 8, pngcolour::palette, repeat({1}), {0, 0, 0, 9, 8, 7}, {9, 8, 7, 255}},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        writebytes(folder / "f.png",
                   pngfile(16, 8, format.depth, format.colour, format.samples, format.palette));
        const auto file = convert(folder / "f.png");
        const auto n = read32(file, 56);
        ASSERT_GT(n, 0u);
        // The first palette entry starts at 72 + 4n; a picture of one colour must put it there.
        EXPECT_TRUE(
            std::equal(format.expected.begin(), format.expected.end(), file.begin() + 72 + 4 * n));
        EXPECT_EQ(file[60 + 3], 1) << "one colour, index 1";
    }
}

TEST_F(converter, pictureconvertedontoitsownpathisreplaced) {
    const std::string pic = picture(distinctpicture(8, 4));
    // The expected bytes are made first, because the next call turns the picture itself into a VOX
    // file.
    const auto expected = convert(pic);
    EXPECT_EQ(mainfunc(pic, pic, whole, whole, false), pic);
    EXPECT_EQ(readbytes(pic), expected);
}

TEST_F(converter, newfilesgetplainpermissionsandreplacedfileskeeptheirs) {
    const std::string pic = picture(distinctpicture(8, 4));
    // A known mask makes the expected mode certain: 0666 without 022 is 0644.
    const mode_t mask = umask(022);
    mainfunc(pic, folder / "new.vox", whole, whole, false);
    writebytes(folder / "private.vox", std::string("old"));
    chmod((folder / "private.vox").c_str(), 0600);
    mainfunc(pic, folder / "private.vox", whole, whole, false);
    // Put back before the assertions, which may leave the test early and would pass the changed
    // mask on to later tests.
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat((folder / "new.vox").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(stat((folder / "private.vox").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GT(info.st_size, 1096);
}

struct badrequest {
    const char* name;
    // A function and not a ready path, because the table is built before a fixture and its folder
    // exist.
    std::function<std::string(converter&)> makepicture; // returns picpath
    std::int64_t heightlimit, d1;
    const char* message;        // part of the error message
    std::string voxfolder = ""; // relative to the test folder; "" for the folder itself
};

class converterfailure : public converter, public ::testing::WithParamInterface<badrequest> {};

// A failing conversion names the file and the cause, creates nothing and
// leaves an existing file at voxpath as it was.
TEST_P(converterfailure, failscleanly) {
    const badrequest& request = GetParam();
    const std::string picpath = request.makepicture(*this);
    const std::string voxfolder =
        request.voxfolder.empty() ? folder.path() : folder / request.voxfolder;
    const std::string voxpath = voxfolder + "/out.vox";
    // In the case with a missing output folder there is no place for an old file, so the test
    // checks instead that none appears.
    const bool keepold = request.voxfolder.empty();
    const std::string old = "old content";
    if (keepold) writebytes(voxpath, old);
    // Taken after the picture and the old file are in place, so a difference later comes from the
    // conversion, such as a temporary file left behind.
    const auto before = listfolder(folder.path());

    try {
        mainfunc(picpath, voxpath, request.heightlimit, request.d1, false);
        FAIL() << "converted";
    } catch (const conversion_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(request.message));
        // Problems with the picture or the model must name the picture, and a failing output must
        // name voxpath.
        EXPECT_THAT(error.what(), HasSubstr(request.voxfolder.empty() ? picpath : voxpath));
    }
    EXPECT_EQ(listfolder(folder.path()), before);
    if (keepold) {
        EXPECT_EQ(readbytes(voxpath), std::vector<std::uint8_t>(old.begin(), old.end()));
    } else {
        EXPECT_FALSE(exists(voxpath));
    }
}

std::string bytesfile(converter& test, const std::string& name, const std::string& bytes) {
    const std::string path = test.folder / name;
    writebytes(path, bytes);
    return path;
}

std::string truncatedpng(converter& test) {
    auto bytes = readbytes(test.picture(distinctpicture(64, 32), "whole.png"));
    // The PNG signature at the start survives, so the picture is still recognised and the failure
    // comes while decoding.
    bytes.resize(bytes.size() / 2);
    writebytes(test.folder / "whole.png", bytes);
    return test.folder / "whole.png";
}

std::string corruptjpeg(converter& test) {
    writepicture(test.folder / "c.jpg", distinctpicture(64, 32), "jpeg");
    auto bytes = readbytes(test.folder / "c.jpg");
    // Of 900 bytes 600 stay, and bytes 300 to 599 become 0xFF. The untouched beginning still marks
    // the file as a JPEG.
    bytes.resize(bytes.size() * 2 / 3);
    for (std::size_t i = bytes.size() / 2; i < bytes.size(); ++i)
        bytes[i] = 0xFF;
    writebytes(test.folder / "c.jpg", bytes);
    return test.folder / "c.jpg";
}

// Some cases depend on numbers. A width of 6 gives r = 0 and an empty cube. A width of 200000
// would need a cube of 63660 cells a side, although the picture has just 2 rows. Thickness -1 with
// r = 2 puts the inner radius at 3, outside the ball. Height limit 0 fails because the top layer
// of the 16 by 8 picture samples row 3.
INSTANTIATE_TEST_SUITE_P(
    badinput, converterfailure,
    ::testing::Values(
        badrequest{"missing", [](converter& c) { return c.folder / "nothere.png"; }, whole, whole,
                   "No such file or directory"},
        badrequest{"folder", [](converter& c) { return c.folder.path(); }, whole, whole,
                   "Is a directory"},
        badrequest{"empty", [](converter& c) { return bytesfile(c, "empty.png", ""); }, whole,
                   whole, "empty"},
        badrequest{"text",
                   [](converter& c) { return bytesfile(c, "notes.txt", "just some words\n"); },
                   whole, whole, "is not a picture this program can read"},
        badrequest{"truncatedpng", truncatedpng, whole, whole, "cannot decode picture"},
        badrequest{"corruptjpeg", corruptjpeg, whole, whole, "cannot decode picture"},
        badrequest{"onepixel", [](converter& c) { return c.picture(solidpicture(1, 1, 1, 2, 3)); },
                   whole, whole, "no voxel is left"},
        badrequest{"sixwide", [](converter& c) { return c.picture(solidpicture(6, 3, 1, 2, 3)); },
                   whole, whole, "no voxel is left"},
        badrequest{"toowide",
                   [](converter& c) { return c.picture(solidpicture(811, 405, 1, 2, 3)); }, whole,
                   whole, "voxel coordinate 256 does not fit"},
        badrequest{"toowideformemory",
                   [](converter& c) { return c.picture(solidpicture(200000, 2, 1, 2, 3)); }, whole,
                   whole, "is too wide"},
        badrequest{"negativethickness",
                   [](converter& c) { return c.picture(distinctpicture(16, 8)); }, whole, -1,
                   "no voxel is left"},
        badrequest{"mostnegativethickness",
                   [](converter& c) { return c.picture(distinctpicture(16, 8)); }, whole, int64min,
                   "no voxel is left"},
        badrequest{"heightabovesampledrows",
                   [](converter& c) { return c.picture(distinctpicture(16, 8)); }, 0, whole,
                   "no voxel is left"},
        badrequest{"mostnegativeheight",
                   [](converter& c) { return c.picture(distinctpicture(16, 8)); }, int64min,
                   int64max, "no voxel is left"},
        badrequest{"missingoutputfolder",
                   [](converter& c) { return c.picture(distinctpicture(16, 8)); }, whole, whole,
                   "No such file or directory", "nofolder"}),
    [](const auto& test) { return std::string(test.param.name); });

// 7 / 3.141592 * 0.5 is 1.11, so r = 1 and the same four cells as in the 8 by 4 ball remain.
TEST_F(converter, sevenwideisthesmallestsphere) {
    const auto file = convert(picture(distinctpicture(7, 3)));
    EXPECT_EQ(read32(file, 32), 2u);
    EXPECT_EQ(read32(file, 56), 4u);
}

TEST_F(converter, outputinplaceofafolderfails) {
    const std::string pic = picture(distinctpicture(16, 8));
    const std::string voxpath = folder / "taken.vox";
    ASSERT_EQ(mkdir(voxpath.c_str(), 0755), 0);
    EXPECT_THROW(mainfunc(pic, voxpath, whole, whole, false), conversion_error);
    EXPECT_EQ(listfolder(folder.path()), (std::vector<std::string>{"pic.png", "taken.vox"}));
}

// A write that fails halfway (here: a file-size limit) leaves the old file
// whole and no temporary file behind.
TEST_F(converter, failedwriteleavestheoldfile) {
    const std::string pic = picture(distinctpicture(64, 32));
    const std::string voxpath = folder / "out.vox";
    const std::string old(100, 'x');
    writebytes(voxpath, old);
    // The limit is set in a child process, since it would otherwise hold for the rest of the test
    // run.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal would end the process by default; ignored, it lets the write fail with "File
        // too large".
        signal(SIGXFSZ, SIG_IGN);
        // The model with r = 10 has thousands of voxels of 4 bytes each, so writing passes 2000
        // bytes and breaks off in the middle.
        rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            mainfunc(pic, voxpath, whole, whole, false);
        } catch (const conversion_error& error) {
            std::fprintf(stderr, "%s\n", error.what());
            // _exit keeps the child from going on with the parent's tests. The code tells the
            // cases apart: 0 for the expected error, 2 for another message and 1 for no error.
            _exit(std::strstr(error.what(), "File too large") &&
                          std::strstr(error.what(), voxpath.c_str())
                      ? 0
                      : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readbytes(voxpath), std::vector<std::uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(listfolder(folder.path()), (std::vector<std::string>{"out.vox", "pic.png"}));
}

TEST(bytes16, fieldlimits) {
    using zarvelglobe::bytes16;
    using zarvelglobe::fieldform;
    const auto bytes = bytes16(fieldform::u32, 0x12345678);
    // size tells how many of the four bytes in the array count: 4 for u32 and 1 for byte.
    EXPECT_EQ(bytes.size, 4u);
    EXPECT_EQ(bytes.bytes, (std::array<std::uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(bytes16(fieldform::u32, 0xFFFFFFFFll).bytes,
              (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(bytes16(fieldform::byte, 255).size, 1u);
    EXPECT_THROW(bytes16(fieldform::u32, 0x100000000ll), conversion_error);
    EXPECT_THROW(bytes16(fieldform::u32, -1), conversion_error);
    EXPECT_THROW(bytes16(fieldform::byte, 256), conversion_error);
    // This is the size an empty model would get from the starting values in modelbyformula: 0 -
    // 99999999 + 1.
    EXPECT_THROW(bytes16(fieldform::u32, -99999998), conversion_error);
}

} // namespace

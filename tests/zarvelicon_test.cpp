/*
 * Checks the icon that is built into the program as base64 text, from its source to its pixels.
 * One test runs the generator and compares its output with the checked-in source file. The next
 * examines the text itself: size, lines and alphabet. The last two decode it and check the header
 * fields and bytes, then open it with decodepicture and compare the pixels with the stored ones.
 * The constants below depend on each other and have to change together.
 */
#include "converter/picture.h"
#include "frontend/zarvelicon.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// 5612 lines of 64 characters and a line feed: 5612 * 65 = 364780.
constexpr std::size_t textlength = 364780;
constexpr std::size_t linecount = 5612;
constexpr std::size_t linechars = 64;
constexpr char firstline[] = "AAABAAEA/wAAAAEAIAAoHAQAFgAAACgAAAD/AAAAAAIAAAEAIAAAAAAAAPwDABIL";

// 5612 * 64 characters decode to 269376 bytes, less 2 for the two padding signs.
constexpr std::size_t iconfilesize = 269374;
constexpr std::int64_t iconwidth = 255;
constexpr std::int64_t iconheight = 256;
// Behind the 6-byte file header, a 16-byte entry and the 40-byte bitmap header.
constexpr std::size_t colourdataoffset = 62;
// 62 + 255 * 256 * 4. The mask after it has one bit per pixel in rows padded to 32 bytes, and 256
// * 32 = 8192 more bytes end the file at 269374.
constexpr std::size_t maskoffset = 261182;

std::string readtext(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A fatal assertion cannot be used in a function that returns a value, so a failed open is
    // recorded and an empty text returned.
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator, without a shell, writing to path; returns its exit status.
int rungenerator(const std::string& path) {
    std::string program = ZARVEL_ICONGEN;
    std::vector<char*> argv = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A generator ended by a signal has no exit status and gives -1, like a failed start or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// GLib allocates the decoded bytes, so they must go back through g_free and not through delete.
struct gfree {
    void operator()(guchar* p) const { g_free(p); }
};

std::vector<std::uint8_t> decodedicon() {
    // The text is copied into a string because the decoder needs a terminating zero, which a
    // string_view does not promise.
    gsize size = 0;
    // g_base64_decode skips the line feeds, being outside the alphabet.
    const std::string text(zarvelglobegui::geticondata());
    std::unique_ptr<guchar, gfree> bytes(g_base64_decode(text.c_str(), &size));
    return {bytes.get(), bytes.get() + size};
}

// Reads a little-endian number of width bits by starting at its last byte: 00 02 00 00 gives 2,
// then 2 * 256 + 0 = 512. at() throws if the field runs past the end.
std::uint32_t readle(const std::vector<std::uint8_t>& bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = width / 8 - 1; i >= 0; --i)
        value = value << 8 | bytes.at(offset + static_cast<std::size_t>(i));
    return value;
}

TEST(zarvelicon, checkedinsourceisgeneratoroutput) {
    char tempname[] = "/tmp/zarvelicon_test_XXXXXX";
    const int fd = mkstemp(tempname);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    close(fd);
    const int status = rungenerator(tempname);
    const std::string generated = readtext(tempname);
    // Removed before the assertion on the status, which would leave the test and the file behind.
    std::remove(tempname);
    ASSERT_EQ(status, 0);
    const std::string checkedin =
        readtext(std::string(ZARVEL_SOURCE_DIR) + "/frontend/zarvelicon.cpp");
    // A plain EXPECT_EQ would print two 400 kB texts.
    EXPECT_TRUE(generated == checkedin)
        << "frontend/zarvelicon.cpp is out of date; regenerate it with zarvelicongen";
}

TEST(zarvelicon, textform) {
    const std::string_view text = zarvelglobegui::geticondata();
    // Two calls must give the same address, so the text is not built anew for each call.
    EXPECT_EQ(text.data(), zarvelglobegui::geticondata().data());
    ASSERT_EQ(text.size(), textlength);
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_TRUE(text.ends_with("==\n"));
    EXPECT_EQ(text.substr(0, linechars), firstline);

    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string_view::npos) << "line " << lines << " has no line feed";
        ASSERT_EQ(end - start, linechars) << "line " << lines;
        const std::string_view line = text.substr(start, end - start);
        // The equals sign is allowed here; the position of the first one is checked after the
        // loop, which rules out padding inside the text.
        const std::size_t stray = line.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
        ASSERT_EQ(stray, std::string_view::npos) << "line " << lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, linecount);
    // Padding only at the very end.
    EXPECT_EQ(text.find('='), textlength - 3);
}

TEST(zarvelicon, decodedheaders) {
    const std::vector<std::uint8_t> icon = decodedicon();
    ASSERT_EQ(icon.size(), iconfilesize);

    struct field {
        const char* name;
        std::size_t offset;
        int width;
        std::uint32_t value;
    };
    // A size of 256 does not fit the one-byte entry height and is stored as 0. The bitmap height
    // counts colour and mask rows, 2 * 256 = 512, and the image size is the file without its first
    // 22 bytes, 269374 - 22 = 269352.
    const field fields[] = {
        {"reserved", 0, 16, 0},
        {"resource type", 2, 16, 1},
        {"number of images", 4, 16, 1},
        {"entry width", 6, 8, 255},
        {"entry height (256)", 7, 8, 0},
        {"entry palette size", 8, 8, 0},
        {"entry reserved", 9, 8, 0},
        {"entry planes", 10, 16, 1},
        {"entry bits per pixel", 12, 16, 32},
        {"entry image size", 14, 32, 269352},
        {"entry image offset", 18, 32, 22},
        {"header size", 22, 32, 40},
        {"bitmap width", 26, 32, 255},
        {"bitmap height (colour and mask)", 30, 32, 512},
        {"bitmap planes", 34, 16, 1},
        {"bitmap bits per pixel", 36, 16, 32},
        {"compression", 38, 32, 0},
        {"colour data size", 42, 32, 261120},
        {"horizontal resolution", 46, 32, 2834},
        {"vertical resolution", 50, 32, 2834},
        {"colours used", 54, 32, 0},
        {"important colours", 58, 32, 0},
    };
    for (const field& f : fields)
        EXPECT_EQ(readle(icon, f.offset, f.width), f.value) << f.name;

    for (std::size_t i = colourdataoffset + 3; i < maskoffset; i += 4)
        ASSERT_EQ(icon[i], 255) << "alpha byte at offset " << i;
    // A zero mask bit means the pixel is drawn, so the mask hides nothing.
    for (std::size_t i = maskoffset; i < icon.size(); ++i)
        ASSERT_EQ(icon[i], 0) << "mask byte at offset " << i;
}

TEST(zarvelicon, opensasopaquepicture) {
    const std::vector<std::uint8_t> icon = decodedicon();
    ASSERT_EQ(icon.size(), iconfilesize);
    const zarvelglobe::picture picture =
        zarvelglobe::decodepicture(icon.data(), icon.size(), "icon");
    ASSERT_EQ(picture.width, iconwidth);
    ASSERT_EQ(picture.height, iconheight);
    ASSERT_EQ(picture.rgba.size(), static_cast<std::size_t>(iconwidth * iconheight * 4));

    // The globe is lit from the upper left on a navy background, so an icon
    // stored upside down, or with red and blue swapped, shows in these sums.
    long long upperleft = 0, lowerright = 0, red = 0, blue = 0;
    // Collected over all 65280 pixels and checked once, so that a flipped picture gives one
    // message.
    bool differs = false;
    for (std::int64_t row = 0; row < iconheight; ++row) {
        for (std::int64_t column = 0; column < iconwidth; ++column) {
            const std::uint8_t* p = picture.pixel(row, column);
            ASSERT_EQ(p[3], 255) << "row " << row << ", column " << column;
            // The first stored row is the bottom one; pixels are blue, green, red, alpha.
            const std::size_t stored =
                colourdataoffset +
                static_cast<std::size_t>((iconheight - 1 - row) * iconwidth + column) * 4;
            // The rows are stored bottom up: row 255, column 0 is at offset 62, and row 0, column
            // 0 at 62 + 255 * 255 * 4 = 260162. Red is compared with the third stored byte and
            // blue with the first.
            if (p[0] != icon[stored + 2] || p[1] != icon[stored + 1] || p[2] != icon[stored])
                differs = true;
            const int brightness = p[0] + p[1] + p[2];
            // The width is odd, so this quarter is 127 columns wide and the lower right one 128;
            // the upper left must be brighter in sum despite having fewer pixels.
            if (row < iconheight / 2 && column < iconwidth / 2) upperleft += brightness;
            if (row >= iconheight / 2 && column >= iconwidth / 2) lowerright += brightness;
            red += p[0];
            blue += p[2];
        }
    }
    EXPECT_FALSE(differs) << "the picture's pixels are not the stored colour data";
    EXPECT_GT(upperleft, lowerright);
    EXPECT_GT(blue, red);
}

} // namespace

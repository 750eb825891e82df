// Draws the built-in window icon, a shaded globe with a checker texture, stores
// it as a Windows icon file, encodes that as base64 and writes the C++ source
// of frontend/zarvelicon.cpp (to the path given, or to standard output).
//
// The drawing uses only +, -, *, /, sqrt, floor, fabs, fmin and fmax on
// doubles, all exact or correctly rounded under IEEE 754, and rotations with
// rational sines and cosines, so the output does not depend on the maths library.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// No fused multiply-add, whose single rounding would change results; GCC in
// ISO mode does not contract anyway.
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

namespace {

// The icon's size: 255 wide, since the directory entry stores 256 as 0 and a
// width of 255 keeps every row a multiple of 4 bytes without padding.
constexpr int iconwidth = 255;
constexpr int iconheight = 256;

struct colour {
    double r = 0, g = 0, b = 0;
};

colour operator+(colour a, colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
colour operator*(colour a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
colour mix(colour a, colour b, double t) {
    return a * (1 - t) + b * t;
}

struct vec3 {
    double x = 0, y = 0, z = 0;
};

double dot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec3 normalised(vec3 v) {
    const double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// A rotation given by a Pythagorean triple, so no trigonometric function is needed.
struct turn {
    double sine, cosine;
};
constexpr turn pythagorean(double opposite, double adjacent, double hypotenuse) {
    return {opposite / hypotenuse, adjacent / hypotenuse};
}

// Undoes a turn of the given angle in the plane of coordinates a and b.
void unturn(double& a, double& b, turn t) {
    const double na = a * t.cosine + b * t.sine;
    const double nb = b * t.cosine - a * t.sine;
    a = na;
    b = nb;
}

// Globe placement in view space (x right, y up, z towards the viewer); the
// globe's own pole axis is y.
constexpr double globecentrex = iconwidth / 2.0;
constexpr double globecentrey = iconheight / 2.0;
constexpr double globeradius = 116.0;
constexpr turn globeroll = pythagorean(36, 77, 85); // about 25 degrees, like the earth's
constexpr turn globetilt = pythagorean(7, 24, 25);  // north pole towards the viewer
constexpr turn globespin = pythagorean(3, 4, 5);    // meridians off the centre line

// The texture: 12 sectors of longitude and 6 bands of latitude, 30 degrees
// each, found by comparing with the sines of the grid angles (0, 1/2 and
// sqrt(3)/2) rather than by computing angles.
constexpr int meridianplanes = 6;
const double halfsqrt3 = std::sqrt(3.0) / 2;
const std::array<vec3, meridianplanes> meridiannormals = {{{0, 0, 1},
                                                           {-0.5, 0, halfsqrt3},
                                                           {-halfsqrt3, 0, 0.5},
                                                           {-1, 0, 0},
                                                           {-halfsqrt3, 0, -0.5},
                                                           {-0.5, 0, -halfsqrt3}}};
const std::array<double, 5> parallels = {-halfsqrt3, -0.5, 0, 0.5, halfsqrt3};
constexpr double gridhalfwidth = 0.018;

constexpr colour lighttile = {0.96, 0.88, 0.66};
constexpr colour darktile = {0.10, 0.55, 0.58};
constexpr colour gridline = {0.09, 0.17, 0.26};
constexpr colour backgroundcentre = {0.20, 0.28, 0.40};
constexpr colour backgroundedge = {0.06, 0.09, 0.15};

const vec3 lightdirection = normalised({-0.55, 0.62, 0.56});
const vec3 halfway = normalised({lightdirection.x, lightdirection.y, lightdirection.z + 1});
constexpr double ambient = 0.28;
constexpr double diffuse = 0.78;
constexpr double specular = 0.40;
constexpr int specularsquarings = 5; // exponent 32

colour texture(vec3 g) {
    // The number of planes and parallels on the positive side changes by one
    // from each sector or band to the next, so their parity makes a checker.
    int sides = 0;
    for (const vec3& normal : meridiannormals) {
        const double distance = dot(normal, g);
        if (std::fabs(distance) < gridhalfwidth) return gridline;
        if (distance > 0) ++sides;
    }
    for (double level : parallels) {
        if (std::fabs(g.y - level) < gridhalfwidth) return gridline;
        if (g.y > level) ++sides;
    }
    return sides % 2 == 0 ? lighttile : darktile;
}

colour background(double x, double y) {
    const double dx = (x - globecentrex) / iconwidth;
    const double dy = (y - globecentrey) / iconheight;
    const double t = std::fmin(1.0, (dx * dx + dy * dy) * 2);
    return mix(backgroundcentre, backgroundedge, t);
}

// The colour at a point of the picture, y counted downwards from the top.
colour shade(double x, double y) {
    const double dx = (x - globecentrex) / globeradius;
    const double dy = (globecentrey - y) / globeradius;
    const double d2 = dx * dx + dy * dy;
    if (d2 >= 1) return background(x, y);
    const vec3 normal = {dx, dy, std::sqrt(1 - d2)};

    vec3 g = normal;
    unturn(g.x, g.y, globeroll);
    unturn(g.y, g.z, globetilt);
    unturn(g.z, g.x, globespin);

    double highlight = std::fmax(0.0, dot(normal, halfway));
    for (int i = 0; i < specularsquarings; ++i)
        highlight *= highlight;
    const double light = ambient + diffuse * std::fmax(0.0, dot(normal, lightdirection));
    return texture(g) * light + colour{1, 1, 1} * (specular * highlight);
}

// Each pixel averages a grid of samples, which smooths the rim and grid lines.
constexpr int samplesperside = 4;

std::uint8_t tobyte(double v) {
    const double scaled = std::floor(std::fmin(1.0, std::fmax(0.0, v)) * 255 + 0.5);
    return static_cast<std::uint8_t>(scaled);
}

// RGB pixels, rows from the top.
std::vector<std::array<std::uint8_t, 3>> drawglobe() {
    std::vector<std::array<std::uint8_t, 3>> pixels;
    pixels.reserve(static_cast<std::size_t>(iconwidth) * iconheight);
    for (int row = 0; row < iconheight; ++row) {
        for (int column = 0; column < iconwidth; ++column) {
            colour sum;
            for (int sy = 0; sy < samplesperside; ++sy) {
                for (int sx = 0; sx < samplesperside; ++sx) {
                    const double x = column + (sx + 0.5) / samplesperside;
                    const double y = row + (sy + 0.5) / samplesperside;
                    sum = sum + shade(x, y);
                }
            }
            const colour c = sum * (1.0 / (samplesperside * samplesperside));
            pixels.push_back({tobyte(c.r), tobyte(c.g), tobyte(c.b)});
        }
    }
    return pixels;
}

// The icon file: icon directory, one directory entry, then a bitmap without
// file header (information header, BGRA colour rows, 1-bit AND mask rows),
// rows bottom first as the bitmap's positive height says.
constexpr std::uint16_t icontypeicon = 1;
constexpr std::uint16_t iconimagecount = 1;
constexpr std::uint32_t icondirectorysize = 6;
constexpr std::uint32_t icondirentrysize = 16;
constexpr std::uint32_t bitmapinfoheadersize = 40;
constexpr std::uint16_t colourplanes = 1;
constexpr std::uint16_t bitsperpixel = 32;
constexpr std::uint32_t bytesperpixel = bitsperpixel / 8;
constexpr std::uint32_t compressionnone = 0;
constexpr std::int32_t pixelspermetre = 2834; // 72 dots per inch
constexpr std::uint8_t opaque = 255;
constexpr std::uint32_t maskrowbytes = (iconwidth + 31) / 32 * 4;

// The directory entry's byte fields hold 256 as 0.
constexpr std::uint8_t direntryside(int side) {
    return static_cast<std::uint8_t>(side % 256);
}

void put8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
}
void puts32(std::vector<std::uint8_t>& out, std::int32_t v) {
    put32(out, static_cast<std::uint32_t>(v));
}

std::vector<std::uint8_t> buildicon(const std::vector<std::array<std::uint8_t, 3>>& pixels) {
    const std::uint32_t colourbytes = iconwidth * iconheight * bytesperpixel;
    const std::uint32_t maskbytes = maskrowbytes * iconheight;
    const std::uint32_t imagedatasize = bitmapinfoheadersize + colourbytes + maskbytes;
    const std::uint32_t imagedataoffset = icondirectorysize + icondirentrysize;

    std::vector<std::uint8_t> out;
    out.reserve(imagedataoffset + imagedatasize);

    put16(out, 0); // reserved
    put16(out, icontypeicon);
    put16(out, iconimagecount);

    put8(out, direntryside(iconwidth));
    put8(out, direntryside(iconheight));
    put8(out, 0); // no palette
    put8(out, 0); // reserved
    put16(out, colourplanes);
    put16(out, bitsperpixel);
    put32(out, imagedatasize);
    put32(out, imagedataoffset);

    put32(out, bitmapinfoheadersize);
    puts32(out, iconwidth);
    puts32(out, 2 * iconheight); // the colour rows and the mask rows together
    put16(out, colourplanes);
    put16(out, bitsperpixel);
    put32(out, compressionnone);
    put32(out, colourbytes);
    puts32(out, pixelspermetre);
    puts32(out, pixelspermetre);
    put32(out, 0); // colours used
    put32(out, 0); // important colours

    for (int row = iconheight - 1; row >= 0; --row) {
        for (int column = 0; column < iconwidth; ++column) {
            const auto& p = pixels[static_cast<std::size_t>(row) * iconwidth + column];
            put8(out, p[2]);
            put8(out, p[1]);
            put8(out, p[0]);
            put8(out, opaque);
        }
    }
    // An all-zero AND mask: every pixel shows its colour.
    out.insert(out.end(), maskbytes, 0);
    return out;
}

constexpr char base64alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char base64padding = '=';
constexpr std::size_t base64linechars = 64;

// Standard base64, padded, one line feed after every line of 64 characters.
std::string base64lines(const std::vector<std::uint8_t>& bytes) {
    std::string flat;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            flat += k <= n ? base64alphabet[(group >> (18 - 6 * k)) & 0x3f] : base64padding;
    }
    std::string text;
    for (std::size_t i = 0; i < flat.size(); i += base64linechars)
        text += flat.substr(i, base64linechars) + "\n";
    return text;
}

constexpr char sourcehead[] =
    R"(// Generated by tools/zarvelicongen: do not edit. To regenerate, build the
// zarvelicongen target and run it with this file's path as its argument:
//   zarvelicongen frontend/zarvelicon.cpp
// clang-format off
#include "frontend/zarvelicon.h"

namespace zarvelglobegui {

namespace {

// A Windows icon file (one 255x256 32-bit image) in base64, one string
// literal a line. Joined, they make one literal far longer than the 65,536
// characters compilers must accept; GCC and Clang take any length.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverlength-strings"
constexpr char icondata[] =
)";

constexpr char sourcetail[] = R"(    ;
#pragma GCC diagnostic pop

} // namespace

std::string_view geticondata() { return {icondata, sizeof icondata - 1}; }

} // namespace zarvelglobegui
)";

// Base64 text needs no escaping inside a string literal; only the line feed does.
std::string sourcefile(const std::string& text) {
    std::string source = sourcehead;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        source += "    \"" + text.substr(start, end - start) + "\\n\"\n";
        start = end + 1;
    }
    source += sourcetail;
    return source;
}

bool writeall(std::FILE* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [output.cpp]\n", argv[0]);
        return 2;
    }
    const std::string source = sourcefile(base64lines(buildicon(drawglobe())));
    if (argc == 1) {
        if (!writeall(stdout, source) || std::fflush(stdout) != 0) {
            std::perror("cannot write to standard output");
            return 1;
        }
        return 0;
    }
    const char* path = argv[1];
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open '%s' for writing: %s\n", path, std::strerror(errno));
        return 1;
    }
    const bool written = writeall(file, source);
    const int writeerror = errno;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write '%s': %s\n", path,
                     std::strerror(written ? errno : writeerror));
        return 1;
    }
    return 0;
}

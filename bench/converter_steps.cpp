// Converts one picture once and prints the time of each step:
//   converter_steps PICTURE [D1 [REMOVEHIDE]]
// With no picture, an 810 by 405 opaque test picture is made and converted.
#include "converter/zarvelglobe.h"
#include "tests/testpictures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    zarveltest::tempfolder folder;
    std::string picpath = argc > 1 ? argv[1] : folder / "picture.png";
    if (argc <= 1) {
        auto picture = zarveltest::solidpicture(810, 405, 0, 0, 0);
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
            const std::size_t pixel = i / 4;
            picture.rgba[i] = static_cast<std::uint8_t>(pixel % 810 * 255 / 810);
            picture.rgba[i + 1] = static_cast<std::uint8_t>(pixel / 810 * 255 / 405);
            picture.rgba[i + 2] = static_cast<std::uint8_t>((pixel * 7) % 256);
        }
        zarveltest::writepng(picpath, picture);
    }
    const long long d1 = argc > 2 ? std::atoll(argv[2]) : 99999;
    const bool removehide = argc > 3 && std::string(argv[3]) == "1";
    try {
        zarvelglobe::mainfunc(picpath, folder / "out.vox", 99999, d1, removehide);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

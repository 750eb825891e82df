// Feeds arbitrary bytes through picture loading and the whole conversion.
#include "converter/picture.h"
#include "converter/zarvelglobe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Wider pictures only make bigger cubes of the same geometry, which the
// tests cover; keeping them small keeps the fuzzer fast.
constexpr std::int64_t widestfuzzedpicture = 256;

struct workfolder {
    std::string path;
    workfolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zarvelfuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~workfolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static workfolder folder;
    const std::string picpath = folder.path + "/input";
    const std::string voxpath = folder.path + "/output.vox";
    std::FILE* file = std::fopen(picpath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();

    try {
        const zarvelglobe::picture picture = zarvelglobe::decodepicture(data, size, picpath);
        if (picture.width > widestfuzzedpicture) return 0;
        const std::int64_t d1 = size > 0 ? data[0] % 4 : 0;
        const bool removehide = size > 1 && (data[1] & 1) != 0;
        zarvelglobe::mainfunc(picpath, voxpath, 99999, d1, removehide);
    } catch (const zarvelglobe::conversion_error&) {
    }
    return 0;
}

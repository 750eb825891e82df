/*
 * Makes pictures for tests, saves them through gdk-pixbuf, and handles the files and folders
 * around them. writepicture copies a picture into a pixbuf, flattens it for some formats and saves
 * it. tempfolder creates its folder on construction and removes it on destruction, so files put
 * there last only as long as the object. Failures to make, read or save something are thrown as
 * runtime_error.
 */
#include "tests/testpictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zarveltest {

zarvelglobe::picture solidpicture(std::int64_t width, std::int64_t height, std::uint8_t r,
                                  std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    zarvelglobe::picture picture{width, height, {}};
    picture.rgba.reserve(static_cast<std::size_t>(width * height * 4));
    for (std::int64_t i = 0; i < width * height; ++i)
        picture.rgba.insert(picture.rgba.end(), {r, g, b, a});
    return picture;
}

void writepicture(const std::string& path, const zarvelglobe::picture& picture,
                  const std::string& format) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(picture.width),
                                       static_cast<int>(picture.height));
    if (!pixbuf) throw std::runtime_error("cannot make a pixbuf");
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Pixbuf rows may be padded, so the stride can exceed width * 4 and one copy of the whole
    // buffer would shift the rows.
    for (std::int64_t y = 0; y < picture.height; ++y)
        std::copy_n(picture.rgba.data() + y * picture.width * 4, picture.width * 4,
                    pixels + y * stride);
    GdkPixbuf* saved = pixbuf;
    // Blends the picture over black, both check colours being 0, so that transparent pixels are
    // saved as black and not with their hidden colour.
    if (format == "jpeg" || format == "bmp")
        saved = gdk_pixbuf_composite_color_simple(pixbuf, static_cast<int>(picture.width),
                                                  static_cast<int>(picture.height),
                                                  GDK_INTERP_NEAREST, 255, 1, 0, 0);
    GError* error = nullptr;
    gboolean ok = gdk_pixbuf_save(saved, path.c_str(), format.c_str(), &error, nullptr);
    // Without flattening both names hold the same object, and a second unref would release it
    // twice.
    if (saved != pixbuf) g_object_unref(saved);
    g_object_unref(pixbuf);
    if (!ok) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot save " + path + ": " + message);
    }
}

void writepng(const std::string& path, const zarvelglobe::picture& picture) {
    writepicture(path, picture, "png");
}

tempfolder::tempfolder() {
    // mkdtemp replaces the six X in place, so it needs a writable string, and the real name is
    // known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarveltest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

tempfolder::~tempfolder() {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> readbytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writebytes(const std::string& path, const std::string& bytes) {
    writebytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link with a missing target counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> listfolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zarveltest

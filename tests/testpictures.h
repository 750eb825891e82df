// Pictures and folders made by the tests themselves.
#pragma once

#include "converter/picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zarveltest {

// A picture of one colour.
zarvelglobe::picture solidpicture(std::int64_t width, std::int64_t height, std::uint8_t r,
                                  std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// Saves a picture as a PNG file (RGBA, through gdk-pixbuf).
void writepng(const std::string& path, const zarvelglobe::picture& picture);
// Saves a picture in another format gdk-pixbuf writes ("jpeg", "bmp", "tiff", "ico").
void writepicture(const std::string& path, const zarvelglobe::picture& picture,
                  const std::string& format);

// A new empty folder under the system's temporary folder, removed with its
// content when the object goes.
class tempfolder {
  public:
    tempfolder();
    ~tempfolder();
    tempfolder(const tempfolder&) = delete;
    tempfolder& operator=(const tempfolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::vector<std::uint8_t> readbytes(const std::string& path);
void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writebytes(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> listfolder(const std::string& path);

} // namespace zarveltest

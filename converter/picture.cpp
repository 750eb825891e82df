/*
 * Turns encoded picture bytes into tightly packed RGBA rows and makes cropped or resized copies of
 * them. File bytes pass through a gdk-pixbuf loader while signal handlers record the decoded rows,
 * and torgba then copies the result out of the library's own memory. Resizing goes back through
 * the library and ends in the same copy, while cropping works on plain rows. Library objects are
 * held by unique_ptr, so a throw at any step releases them. Failures surface as conversion_error.
 */
#include "converter/picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelglobe {

namespace {

// Drops one reference rather than freeing outright, since GObjects are reference counted.
struct gobjectunref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using pixbufptr = std::unique_ptr<GdkPixbuf, gobjectunref>;
using loaderptr = std::unique_ptr<GdkPixbufLoader, gobjectunref>;

struct gerrorfree {
    void operator()(GError* error) const { g_error_free(error); }
};
using gerrorptr = std::unique_ptr<GError, gerrorfree>;

// Owns one descriptor and closes it on every exit, including throws. A negative value from a
// failed open is held but never closed, and copying is disabled because two owners would close the
// same number twice.
class filedescriptor {
  public:
    explicit filedescriptor(int fd) : fd_(fd) {}
    ~filedescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    filedescriptor(const filedescriptor&) = delete;
    filedescriptor& operator=(const filedescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Takes the error number as an argument, so errno is read at the failing call before building the
// message can change it.
[[noreturn]] void failreading(const std::string& path, int error) {
    throw conversion_error("cannot read picture '" + path + "': " + std::strerror(error));
}

// Copies a pixbuf into plain RGBA rows, adding an opaque alpha channel when
// the picture has none.
picture torgba(GdkPixbuf* source, const std::string& name) {
    pixbufptr withalpha;
    if (!gdk_pixbuf_get_has_alpha(source)) {
        // FALSE means that no colour is turned transparent, so the three zeros are ignored. The
        // new pixbuf belongs to withalpha, while the one passed in stays with the caller.
        withalpha.reset(gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
        if (!withalpha) throw conversion_error("not enough memory for picture '" + name + "'");
        source = withalpha.get();
    }
    // Tested after alpha has been added, so four channels are expected on both paths. The row copy
    // below relies on exactly 4 bytes a pixel.
    if (gdk_pixbuf_get_colorspace(source) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(source) != 8 || gdk_pixbuf_get_n_channels(source) != 4)
        throw conversion_error("picture '" + name +
                               "' has a pixel format this program cannot read");

    picture result;
    result.width = gdk_pixbuf_get_width(source);
    result.height = gdk_pixbuf_get_height(source);
    const auto rowbytes = static_cast<std::size_t>(result.width) * 4;
    result.rgba.resize(rowbytes * static_cast<std::size_t>(result.height));
    const guint8* pixels = gdk_pixbuf_read_pixels(source);
    // Rows in a pixbuf may be padded, so the source advances by stride and the result by rowbytes.
    // Copying only rowbytes also keeps the last row in bounds, as its padding need not exist.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(source));
    for (std::int64_t y = 0; y < result.height; ++y)
        std::memcpy(result.rgba.data() + static_cast<std::size_t>(y) * rowbytes,
                    pixels + static_cast<std::size_t>(y) * stride, rowbytes);
    return result;
}

// The rows a loader has reported as decoded. Some loaders (PNG among them)
// accept data that ends early without an error and leave the missing rows
// blank; a row never reported means the data was cut short.
struct decodedrows {
    std::vector<bool> seen;

    // Runs once the loader knows the picture's size, before any rows arrive, and marks every row
    // as missing.
    static void onsize(GdkPixbufLoader*, gint, gint height, gpointer data) {
        static_cast<decodedrows*>(data)->seen.assign(static_cast<std::size_t>(std::max(height, 0)),
                                                     false);
    }
    // Clamps the reported area to the known rows: with 10 rows, y 8 and height 4, only rows 8 and
    // 9 are marked. Columns are ignored, so an update of part of a row marks that row.
    static void onarea(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
        auto& seen = static_cast<decodedrows*>(data)->seen;
        const auto first = static_cast<std::size_t>(std::max(y, 0));
        const auto end = std::min(seen.size(), static_cast<std::size_t>(std::max(y + height, 0)));
        for (std::size_t row = first; row < end; ++row)
            seen[row] = true;
    }
    // True for an empty list too, so decodepicture checks for a missing pixbuf before it asks
    // this.
    bool complete() const { return std::find(seen.begin(), seen.end(), false) == seen.end(); }
};

} // namespace

std::vector<std::uint8_t> readwholefile(const std::string& path) {
    filedescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) failreading(path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) failreading(path, errno);
    // Opening a directory for reading succeeds, so it is turned away here with its own error.
    if (S_ISDIR(info.st_mode)) failreading(path, EISDIR);

    std::vector<std::uint8_t> bytes;
    // The reported size only saves reallocations. The loop reads until end of file, so pipes and
    // files whose size changes meanwhile are read by what actually arrives.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            failreading(path, errno);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return bytes;
}

picture decodepicture(const std::uint8_t* data, std::size_t size, const std::string& name) {
    if (size == 0) throw conversion_error("'" + name + "' is empty, not a picture");
    loaderptr loader(gdk_pixbuf_loader_new());
    decodedrows rows;
    // The handlers keep a pointer to rows, which is destroyed before loader. Every exit from here
    // on comes after the loader has been closed.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(decodedrows::onsize), &rows);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(decodedrows::onarea), &rows);
    GError* rawerror = nullptr;
    bool written = true;
    // gdk-pixbuf takes the data in pieces that fit its gsize-counted writes.
    while (size > 0 && written) {
        // An input of 3,000,000,000 bytes goes in as 2,147,483,647 and then 852,516,353. A failed
        // write ends the loop.
        const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<int>::max());
        written = gdk_pixbuf_loader_write(loader.get(), data, piece, &rawerror);
        data += piece;
        size -= piece;
    }
    gerrorptr writeerror(rawerror);
    // GLib expects an error pointer to be null before a call may fill it. The write error now
    // belongs to writeerror.
    rawerror = nullptr;
    // Closing is needed either way; its error matters only after a good write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), writeerror ? nullptr : &rawerror);
    gerrorptr closeerror(rawerror);
    // The write error comes first, being the earlier cause. It may be null even on failure, which
    // the fallback message below covers.
    GError* error = writeerror ? writeerror.get() : closeerror.get();
    if (!written || !closed || error) {
        if (error && error->domain == GDK_PIXBUF_ERROR &&
            error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE)
            throw conversion_error("'" + name + "' is not a picture this program can read");
        throw conversion_error("cannot decode picture '" + name +
                               "': " + (error ? error->message : "damaged picture data"));
    }
    // The loader keeps ownership of this pixbuf, so torgba has to copy it before loader goes out
    // of scope.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) throw conversion_error("'" + name + "' is not a picture this program can read");
    if (!rows.complete())
        throw conversion_error("cannot decode picture '" + name + "': its data ends early");
    return torgba(pixbuf, name);
}

picture loadpicture(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readwholefile(path);
    return decodepicture(bytes.data(), bytes.size(), path);
}

picture croppicture(const picture& source, std::int64_t left, std::int64_t top, std::int64_t right,
                    std::int64_t bottom) {
    // For a 10 by 8 picture with left 2, top 1, right 3 and bottom 1, the result is 5 by 6. Its
    // first row is 20 bytes copied from byte (1 * 10 + 2) * 4 = 48 of the source.
    const std::int64_t width = source.width - left - right;
    const std::int64_t height = source.height - top - bottom;
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || width < 1 || height < 1)
        throw conversion_error("crop box lies outside the picture");
    if (width == source.width && height == source.height) return source;
    picture result{width, height, {}};
    result.rgba.resize(static_cast<std::size_t>(width * height * 4));
    const auto rowbytes = static_cast<std::size_t>(width) * 4;
    for (std::int64_t y = 0; y < height; ++y)
        std::memcpy(result.rgba.data() + static_cast<std::size_t>(y) * rowbytes,
                    source.pixel(top + y, left), rowbytes);
    return result;
}

picture resizenearest(const picture& source, std::int64_t width, std::int64_t height) {
    // The limit is 536,870,911, the largest width whose row of 4 bytes a pixel still fits the int
    // that gdk-pixbuf uses for a row's length. It also makes the int casts below lossless.
    constexpr std::int64_t largest = std::numeric_limits<int>::max() / 4;
    if (width < 1 || height < 1 || width > largest || height > largest)
        throw conversion_error("cannot resize a picture to " + std::to_string(width) + " by " +
                               std::to_string(height) + " pixels");
    if (source.width < 1 || source.height < 1 || source.width > largest || source.height > largest)
        throw conversion_error("cannot resize an empty or oversized picture");
    // A borrowed view of the pixels; gdk-pixbuf reads them, never frees them.
    pixbufptr view(gdk_pixbuf_new_from_data(
        source.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(source.width),
        static_cast<int>(source.height), static_cast<int>(source.width * 4), nullptr, nullptr));
    if (!view) throw conversion_error("not enough memory to resize the picture");
    pixbufptr scaled(gdk_pixbuf_scale_simple(view.get(), static_cast<int>(width),
                                             static_cast<int>(height), GDK_INTERP_NEAREST));
    if (!scaled) throw conversion_error("not enough memory to resize the picture");
    // The copy leaves nothing pointing into scaled or view, both of which are released on return.
    return torgba(scaled.get(), "resized picture");
}

} // namespace zarvelglobe

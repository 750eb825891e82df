/*
 * Encodes fields of a .vox file, collects them in a buffer of fixed capacity and puts finished
 * bytes on disk. Numbers and chunk ids both become fieldbytes, which voxbuffer appends in order or
 * overwrites later, once a header's values are known. Writing goes through a temporary file that
 * takes the target's place only at the last step, so a failure before then leaves the target
 * untouched.
 */
#include "converter/voxfile.h"

#include "converter/zarvelglobe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelglobe {

fieldbytes bytes16(fieldform form, std::int64_t n) {
    // The range is checked before the unsigned cast, which would otherwise wrap a negative value
    // into a valid-looking one.
    const std::int64_t largest = form == fieldform::u32 ? 0xFFFFFFFFll : 0xFF;
    if (n < 0 || n > largest)
        throw conversion_error("value " + std::to_string(n) + " does not fit a " +
                               (form == fieldform::u32 ? "32-bit" : "byte") +
                               " field of a .vox file");
    fieldbytes field;
    field.size = form == fieldform::u32 ? 4 : 1;
    // Shifting gives the same order on any host: 1096 is 0x448 and becomes 48 04 00 00 in hex.
    for (std::size_t i = 0; i < field.size; ++i)
        field.bytes[i] =
            static_cast<std::uint8_t>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF);
    return field;
}

fieldbytes tobary(char c1, char c2, char c3, char c4) {
    return {{static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2),
             static_cast<std::uint8_t>(c3), static_cast<std::uint8_t>(c4)},
            4};
}

std::uint8_t* voxbuffer::room(std::size_t count) {
    // Comparing with the space left avoids a sum that could overflow. It relies on size_ never
    // passing the capacity, so commit no more than was asked for here.
    if (count > area_.size() - size_) throw conversion_error("the .vox file outgrew its buffer");
    return area_.data() + size_;
}

void voxbuffer::append(const std::uint8_t* bytes, std::size_t count) {
    // Returns early so that a null pointer with a zero count never reaches memcpy.
    if (count == 0) return;
    std::memcpy(room(count), bytes, count);
    commit(count);
}

void voxbuffer::overwrite(std::size_t offset, const voxbuffer& bytes) {
    // The offset is tested first so that the subtraction cannot wrap. Only bytes already committed
    // may be replaced, and size_ stays as it was.
    if (offset > size_ || bytes.size() > size_ - offset)
        throw conversion_error("the .vox headers do not fit their room");
    std::memcpy(area_.data() + offset, bytes.data(), bytes.size());
}

void tobary2(voxbuffer& buffer, std::int64_t numb, char c1, char c2, char c3, char c4) {
    buffer.append(tobary(c1, c2, c3, c4));
    buffer.append(bytes16(fieldform::u32, numb));
    buffer.append(bytes16(fieldform::u32, 0));
}

namespace {

[[noreturn]] void failwriting(const std::string& what, const std::string& path, int error) {
    throw conversion_error(what + " '" + path + "': " + std::strerror(error));
}

// The folder of path, for the temporary file beside it.
std::string folderof(const std::string& path) {
    // "out/a.vox" gives "out", "a.vox" gives "." and "/a.vox" gives "/". The same folder matters
    // because rename cannot cross file systems.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The permissions the file gets: those of the file it replaces, else what a
// plain create would give under the current umask.
mode_t newfilemode(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void writewholefile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    std::string temporary = folderof(path) + "/.zarvelglobe-XXXXXX";
    // Replaces the six X characters in place, so temporary then holds the real name for unlink and
    // rename.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) failwriting("cannot create", path, errno);

    // Expects fd to be closed already and the error number saved beforehand, since close and
    // unlink may change errno. It always throws.
    auto giveup = [&](const char* what, int error) {
        ::unlink(temporary.c_str());
        failwriting(what, path, error);
    };
    // mkostemp creates the file readable and writable by its owner only, so the mode is set
    // explicitly.
    if (::fchmod(fd, newfilemode(path)) != 0) {
        const int error = errno;
        ::close(fd);
        giveup("cannot create", error);
    }
    const std::uint8_t* next = bytes;
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than asked, so the loop goes on with the rest. Zero
        // progress sets no errno and is reported as EIO instead of looping forever.
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            giveup("cannot write", error);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    // Some file systems report a failed write only at close, so this is checked before the rename.
    if (::close(fd) != 0) giveup("cannot write", errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) giveup("cannot replace", errno);
}

} // namespace zarvelglobe

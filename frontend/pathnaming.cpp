#include "frontend/pathnaming.h"

namespace zarvelglobegui {

namespace {

constexpr std::string_view voxextension = ".vox";
constexpr char numberseparator = '_';
constexpr char extensionmark = '.';
constexpr char driveseparator = ':';
constexpr std::size_t driveprefixlength = 2;

bool isslash(char c, pathrules rules) {
    return c == '/' || (rules == pathrules::windows && c == '\\');
}

// Drive letters are ASCII; a byte test is safe in UTF-8 because every byte
// of a multi-byte sequence is above 0x7F.
bool isdriveletter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isdriveprefix(std::string_view text) {
    return text.size() == driveprefixlength && isdriveletter(text[0]) && text[1] == driveseparator;
}

// The length of the name that starts at `from`: the bytes up to the next
// slash or the end.
std::size_t namelength(std::string_view path, std::size_t from, pathrules rules) {
    std::size_t end = from;
    while (end < path.size() && !isslash(path[end], rules)) {
        ++end;
    }
    return end - from;
}

// The drive prefix ("C:") or network-share prefix (two slashes, a server, a
// slash, a share) that stays in front of a Windows path; empty otherwise.
std::string_view rootprefix(std::string_view path, pathrules rules) {
    if (rules != pathrules::windows) {
        return {};
    }
    if (path.size() >= driveprefixlength && isdriveprefix(path.substr(0, driveprefixlength))) {
        return path.substr(0, driveprefixlength);
    }
    if (path.size() < 2 || !isslash(path[0], rules) || !isslash(path[1], rules)) {
        return {};
    }
    const std::size_t server = namelength(path, 2, rules);
    const std::size_t shareslash = 2 + server;
    if (server == 0 || shareslash >= path.size()) {
        return {};
    }
    const std::size_t share = namelength(path, shareslash + 1, rules);
    if (share == 0) {
        return {};
    }
    return path.substr(0, shareslash + 1 + share);
}

// The position of the last slash in `text`, or npos.
std::size_t lastslash(std::string_view text, pathrules rules) {
    for (std::size_t i = text.size(); i > 0; --i) {
        if (isslash(text[i - 1], rules)) {
            return i - 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string folderpart(std::string_view path, pathrules rules) {
    const std::string_view prefix = rootprefix(path, rules);
    const std::string_view rest = path.substr(prefix.size());
    const std::size_t slash = lastslash(rest, rules);
    if (slash == std::string_view::npos) {
        return std::string(prefix);
    }
    std::string_view folder = rest.substr(0, slash + 1);
    std::size_t keep = folder.size();
    while (keep > 0 && isslash(folder[keep - 1], rules)) {
        --keep;
    }
    // A folder of nothing but slashes is a root and keeps them all.
    if (keep > 0) {
        folder = folder.substr(0, keep);
    }
    return std::string(prefix) + std::string(folder);
}

std::string basename(std::string_view path, pathrules rules) {
    const std::string_view rest = path.substr(rootprefix(path, rules).size());
    const std::size_t slash = lastslash(rest, rules);
    return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::string withoutextension(std::string_view name) {
    const std::size_t dot = name.rfind(extensionmark);
    // Leading dots mark a hidden name, not an extension.
    if (dot == std::string_view::npos || name.find_first_not_of(extensionmark) >= dot) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot));
}

std::string candidatepath(std::string_view dirname, std::string_view picname0, std::int64_t no,
                          pathrules rules) {
    std::string path(dirname);
    // Without a folder, or with only a drive (its current folder), the name
    // goes straight after it so the output lands beside the picture.
    if (!dirname.empty() && !(rules == pathrules::windows && isdriveprefix(dirname))) {
        path += '/';
    }
    path += picname0;
    if (no > 0) {
        path += numberseparator;
        path += std::to_string(no);
    }
    path += voxextension;
    return path;
}

} // namespace zarvelglobegui

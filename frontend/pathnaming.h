// Splitting a picture path and naming the .vox files beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvelglobegui {

// Windows rules: drive ("C:") and network-share ("//server/share") prefixes,
// both slashes separate. POSIX rules: only "/" separates.
enum class pathrules { windows, posix };

#ifdef _WIN32
inline constexpr pathrules nativepathrules = pathrules::windows;
#else
inline constexpr pathrules nativepathrules = pathrules::posix;
#endif

// The folder part: the prefix, then the rest up to its last slash, with the
// trailing slashes removed unless nothing but slashes is left.
std::string folderpart(std::string_view path, pathrules rules = nativepathrules);

// What the folder part cuts off: the text behind the last slash.
std::string basename(std::string_view path, pathrules rules = nativepathrules);

// The base name without its extension; a name whose dots all lead has none.
std::string withoutextension(std::string_view name);

// The candidate .vox path after `no` No answers: folder, "/", name (with "_"
// and the count when `no` is above 0), ".vox". No "/" is added when the folder
// part is empty or a bare drive prefix, so the file stays beside the picture.
std::string candidatepath(std::string_view dirname, std::string_view picname0, std::int64_t no,
                          pathrules rules = nativepathrules);

} // namespace zarvelglobegui

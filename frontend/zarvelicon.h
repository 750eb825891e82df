// The built-in window icon: a Windows icon file as base64 text.
#pragma once

#include <string_view>

namespace zarvelglobegui {

// The same constant text on every call: lines of 64 base64 characters, each
// ended by a line feed.
std::string_view geticondata();

} // namespace zarvelglobegui

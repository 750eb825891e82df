// Reading a field's text as a decimal integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvelglobegui {

// The number held by UTF-8 text: optional white space, an optional "+" or
// "-", decimal digits (of any script) with single "_" allowed between two
// digits, optional white space, and nothing else. A value beyond the 64-bit
// range saturates to its end. Any other text is no number: nullopt.
std::optional<std::int64_t> readinteger(std::string_view text);

// The same for a handler that ends when the text is no number: throws
// std::runtime_error naming the field (`what`) and the text.
std::int64_t readfieldnumber(std::string_view text, std::string_view what);

} // namespace zarvelglobegui

#include "frontend/numberreading.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace zarvelglobegui {

namespace {

constexpr int radix = 10;
constexpr UChar32 invalidcodepoint = -1;
// The longest UTF-8 sequence; one code point never needs more bytes than this.
constexpr std::size_t maxutf8length = 4;

// Reads text one code point at a time. ICU's decoder takes 32-bit offsets, so
// each step hands it at most one sequence's worth of bytes: texts of any
// length decode safely.
class codepointreader {
  public:
    explicit codepointreader(std::string_view text) : rest_(text) { decode(); }

    bool atend() const { return rest_.empty(); }

    // The code point at the front; invalidcodepoint for bytes that are not
    // well-formed UTF-8 (overlong forms and surrogates included).
    UChar32 current() const { return current_; }

    void advance() {
        rest_.remove_prefix(length_);
        decode();
    }

  private:
    void decode() {
        const auto length = static_cast<std::int32_t>(std::min(rest_.size(), maxutf8length));
        std::int32_t offset = 0;
        UChar32 c = 0;
        if (length > 0) {
            U8_NEXT(reinterpret_cast<const std::uint8_t*>(rest_.data()), offset, length, c);
        }
        current_ = c < 0 ? invalidcodepoint : c;
        length_ = static_cast<std::size_t>(offset);
    }

    std::string_view rest_;
    UChar32 current_ = invalidcodepoint;
    std::size_t length_ = 0;
};

bool isdecimaldigit(UChar32 c) {
    return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool iswhitespace(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}

void skipspace(codepointreader& reader) {
    while (!reader.atend() && iswhitespace(reader.current())) {
        reader.advance();
    }
}

} // namespace

std::optional<std::int64_t> readinteger(std::string_view text) {
    codepointreader reader(text);
    skipspace(reader);

    bool negative = false;
    if (!reader.atend() && (reader.current() == '+' || reader.current() == '-')) {
        negative = reader.current() == '-';
        reader.advance();
    }

    // The magnitude saturates at the largest one the sign allows; the rest of
    // the digits are still checked so that a long text with a stray letter
    // stays no number.
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t limit = negative ? largest + 1 : largest;
    std::uint64_t magnitude = 0;
    bool anydigit = false;
    while (!reader.atend()) {
        UChar32 c = reader.current();
        if (c == '_' && anydigit) {
            // A "_" counts only between two digits.
            reader.advance();
            if (reader.atend() || !isdecimaldigit(reader.current())) {
                return std::nullopt;
            }
            c = reader.current();
        } else if (!isdecimaldigit(c)) {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(u_charDigitValue(c));
        magnitude = magnitude > (limit - digit) / radix ? limit : magnitude * radix + digit;
        anydigit = true;
        reader.advance();
    }
    if (!anydigit) {
        return std::nullopt;
    }

    skipspace(reader);
    if (!reader.atend()) {
        return std::nullopt;
    }
    if (negative) {
        // 2^63 has no positive int64, so the negative end is named directly.
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

std::int64_t readfieldnumber(std::string_view text, std::string_view what) {
    const std::optional<std::int64_t> number = readinteger(text);
    if (!number)
        throw std::runtime_error(std::string(what) + " '" + std::string(text) + "' is no number");
    return *number;
}

} // namespace zarvelglobegui

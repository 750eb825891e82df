#include "frontend/numberreading.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using zarvelglobegui::readinteger;

constexpr std::int64_t int64max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64min = std::numeric_limits<std::int64_t>::min();

struct numbercase {
    std::string text;
    std::int64_t value;
};

TEST(readinteger, readsNumbers) {
    const numbercase cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"\t\n 12\r\n", 12},
        {"+7", 7},
        {"007", 7},
        {"1_000", 1000},
        {"1_2_3", 123},
        {"-3", -3},
        {"-0", 0},
        {" -1_000 ", -1000},
        {"0", 0},
        // Digits of other scripts: Arabic-Indic, Devanagari, fullwidth, Thai,
        // mathematical bold (outside the Basic Multilingual Plane).
        {"\u0661\u0662\u0663", 123},
        {"\u0967\u0968", 12},
        {"\uFF11\uFF12", 12},
        {"-\u0E55", -5},
        {"\U0001D7CF\U0001D7CE", 10},
        // Scripts may mix, and "_" joins digits of any script.
        {"1\u0662_\uFF13", 123},
        // Unicode white space: ideographic space, no-break space, em space,
        // next line, line separator.
        {"\u300012\u3000", 12},
        {"\u00A0-4\u00A0", -4},
        {"\u20038\u0085\u2028", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readinteger(c.text), c.value) << "text: \"" << c.text << "\"";
    }
}

TEST(readinteger, saturatesAtTheEndsOfTheRange) {
    const numbercase cases[] = {
        {"9223372036854775807", int64max},
        {"9223372036854775808", int64max},
        {"99999999999999999999", int64max},
        {"18446744073709551616", int64max},
        {"+" + std::string(400, '9'), int64max},
        {"-9223372036854775807", int64min + 1},
        {"-9223372036854775808", int64min},
        {"-9223372036854775809", int64min},
        {"-99999999999999999999", int64min},
        {"-" + std::string(400, '9'), int64min},
        // Leading zeros do not count towards the size.
        {std::string(400, '0') + "42", 42},
        {"9_223_372_036_854_775_807", int64max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readinteger(c.text), c.value) << "text: \"" << c.text << "\"";
    }
}

TEST(readinteger, rejectsTextThatIsNoNumber) {
    const std::string cases[] = {
        "",
        " ",
        "\u3000",
        "1.5",
        "1e3",
        "0x10",
        "12a",
        "a12",
        "1 2",
        "_1",
        "1_",
        "1__0",
        "-_1",
        "- 1",
        "+ 1",
        "+",
        "-",
        "+-1",
        "--1",
        "++1",
        "1-",
        "1+",
        // Signs other than ASCII plus and minus: minus sign, fullwidth plus.
        "\u22121",
        "\uFF0B1",
        // Number characters that are not decimal digits: superscript two,
        // circled one, vulgar half, Roman numeral one.
        "\u00B2",
        "\u2460",
        "1\u00BD",
        "\u2160",
        // Format characters are not white space: zero-width space, BOM.
        "\u200B1",
        "1\uFEFF",
        // A stray letter after a number long enough to saturate.
        std::string(40, '9') + "x",
        // Invalid UTF-8: a lone continuation byte, a truncated sequence, an
        // overlong "1", an encoded surrogate, a byte never used in UTF-8.
        "\x80"
        "1",
        "1\xD9",
        "\xC0\xB1",
        "\xED\xA0\x80"
        "1",
        "1\xFF",
        // An embedded NUL.
        std::string("1\0", 2),
        std::string("\0"
                    "1",
                    2),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readinteger(c), std::nullopt) << "text: \"" << c << "\"";
    }
}

} // namespace

/*
 * Checks the conversions between UTF-16 and UTF-8 at their edges: invalid input, null, empty text
 * and the length limit. WideToUtf8 answers bad input with an empty string, Utf8ToWide with
 * nullopt.
 */
#include "command_line_arguments.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WideCase {
    const char *name;
    std::wstring input;
    std::string expected;
};

// The pair D83D DE00 combines to U+1F600, hence the four bytes F0 9F 98 80. One unpaired surrogate
// empties the whole result, including the valid letters around it.
TEST(TextConversion, WideToUtf8ConvertsValidTextAndRejectsUnpairedSurrogates) {
    const WideCase cases[] = {
        {"ascii", L"--minimized", "--minimized"},
        {"persian", L"\u0633\u0644\u0627\u0645", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"},
        {"pair", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xf0\x9f\x98\x80"},
        {"lone high surrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, ""},
        {"lone low surrogate", std::wstring{wchar_t(0xDC00)}, ""},
        {"empty", L"", ""},
    };
    for (const WideCase &c : cases)
        EXPECT_EQ(WideToUtf8(c.input.c_str()), c.expected) << c.name;
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(TextConversion, WideToUtf8ReadsAtMost32767Units) {
    // Longer than the limit by 7233 units, so the result must be cut and not rejected.
    const std::wstring longText(40000, L'x');
    EXPECT_EQ(WideToUtf8(longText.c_str()), std::string(32767, 'x'));
}

TEST(TextConversion, Utf8ToWideRejectsInvalidUtf8) {
    EXPECT_EQ(Utf8ToWide("Zelmo \xd8\xb3"), std::wstring(L"Zelmo \u0633"));
    // Empty input is valid and gives an empty string, distinct from nullopt.
    EXPECT_EQ(Utf8ToWide(""), std::wstring());
    EXPECT_EQ(Utf8ToWide("\xff\xfe"), std::nullopt);
}

TEST(TextConversion, IsUtf8AcceptsOnlyValidUtf8) {
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_TRUE(IsUtf8("Zelmo \xd8\xb3 \xe2\x9c\x93"));
    EXPECT_FALSE(IsUtf8("\xff\xfe"));
    EXPECT_FALSE(IsUtf8("abc\xd8"));                       // cut inside a character
    EXPECT_FALSE(IsUtf8("\xed\xa0\x80"));                  // a surrogate written as UTF-8
    EXPECT_FALSE(IsUtf8(std::string_view("\xc0\xaf", 2))); // an overlong form
}

} // namespace

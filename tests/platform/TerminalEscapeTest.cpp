/*
 * Runs a table of texts through EscapeForTerminal and compares each result with the exact form
 * expected. Printable Unicode text passes unchanged, while quotes, backslashes and common control
 * characters get short backslash escapes. Other characters that could steer the display appear as
 * a code point, and bytes that are not valid UTF-8 appear one by one in hex.
 */
#include "platform/TextEscape.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(EscapeForTerminal, KeepsPrintableTextAndEscapesWhatCouldForgeOrSteerTheTerminal) {
    struct Case {
        // A std::string and not a char pointer, so that the text with a zero byte inside keeps its
        // full length of 5.
        std::string text;
        std::string shown;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // without the split, the 3 of "31m" would become part of the \x9b before it.
    const Case cases[] = {
        {"Asha", "Asha"},
        {"राज 🎲 Zoë", "राज 🎲 Zoë"},
        {"a\nrow 9: mobile 1", "a\\nrow 9: mobile 1"},
        {"tab\there\r", "tab\\there\\r"},
        {"\x1b[2Jcleared", "\\u{001B}[2Jcleared"},
        {std::string("nul\0x", 5), "nul\\u{0000}x"},
        {"del\x7f", "del\\u{007F}"},
        {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
        {"\xc2\x9b" "31m", "\\u{009B}31m"},             // C1 control sequence introducer
        {"abc\xe2\x80\xae" "fed", "abc\\u{202E}fed"},  // right-to-left override
        {"line\xe2\x80\xa8" "sep", "line\\u{2028}sep"},
        {"\xff\xfe", "\\xFF\\xFE"},                     // no UTF-8
        {"\xc0\xaf", "\\xC0\\xAF"},                     // overlong "/"
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},            // a surrogate
        {"cut \xe0\xa4", "cut \\xE0\\xA4"},             // a sequence cut short
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace tavorin

/*
 * Checks IsValidEmailAddress against a table of accepted and refused addresses, then at its harder
 * edges: the length limit, a NUL byte, inputs that force much backtracking, and calls from several
 * threads. One function builds the table for both the plain and the threaded test, so a new row is
 * covered by both. The expectations follow the pattern and not what a mail server would accept,
 * which is why an octet of 999 passes.
 */
#include "platform/EmailPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tavorin {
namespace {

// One row of the table. The address is a std::string so that rows can be computed, such as the
// final labels of 24 and 25 letters. The reason is only printed when a row fails; it is a bare
// pointer, so it must refer to text that outlives the row, as a literal does.
struct Case {
    std::string address;
    bool valid;
    const char* why;
};

// Each expectation follows from the pattern: a quoted local part, or one that starts and ends
// with a lower-case letter or digit holding word characters, the listed symbols and single
// dots; then a bracketed dotted IPv4 address, or labels each followed by a dot and a final
// label of 2 to 24 lower-case letters, digits or hyphens starting and ending with a letter or
// digit. \w and \d are ASCII.
std::vector<Case> Table() {
    // Accepted rows come first and refused ones after the gap, and many form pairs around a limit.
    // The final label passes with 2 or 24 characters and fails with 1 or 25. In a label before the
    // last, a capital is refused only at the start, so eXAMPLE.com passes and Example.com fails.
    // The row of three quotes reads as an opening quote, one quoted character that is itself a
    // quote, and a closing quote.
    return {
        {"john.doe@example.com", true, "plain"},
        {"a@b.co", true, "shortest local part and final label"},
        {"1abc@example.com", true, "digit first"},
        {"jOHN.Doe_x@example.com", true, "upper case and underscore inside the local part"},
        {"a!#$%&'*+/=?^`{|}~-z@example.com", true, "every listed symbol inside the local part"},
        {"a.b.c@example.com", true, "single dots"},
        {"user@mail.sub-domain.example.org", true, "several labels, hyphen inside one"},
        {"user@mail_server.example.com", true, "underscore inside a label"},
        {"user@a-.example.com", true, "a label before the last may end with a hyphen"},
        {"user@eXAMPLE.com", true, "upper case after a label's first character"},
        {"user@example.123", true, "final label of digits"},
        {"user@example.c-m", true, "hyphen inside the final label"},
        {"user@example." + std::string(24, 'c'), true, "final label of 24"},
        {"user@[192.168.0.1]", true, "bracketed IPv4"},
        {"user@[999.1.22.333]", true, "octets are one to three digits, not range-checked"},
        {"\"john doe\"@example.com", true, "quoted, with a space"},
        {"\"a\"@example.com", true, "quoted, one character"},
        {"\"Quoted.Upper\"@example.com", true, "quoted text may start with a capital"},
        {"\"a@b..c\"@example.com", true, "at sign and double dot inside quotes"},
        {"\"a\\\"b\"@example.com", true, "backslash-quote inside, closed by a plain quote"},
        {"\"\"\"@example.com", true, "the one quoted character may be a quote"},
        {"\"a\"@\"b\"@example.com", true, "the quoted text runs to a later quote-at when the first does not fit"},
        {"\"j\xC3\xB6hn\"@example.com", true, "any byte inside quotes"},
        {"\"x\"@[10.0.0.1]", true, "quoted and bracketed"},

        {"", false, "empty"},
        {"John@example.com", false, "capital first letter"},
        {"johN@example.com", false, "capital last letter of the local part"},
        {"john@Example.com", false, "capital first letter of a label"},
        {"john@example.Com", false, "capital in the final label"},
        {"john@example.cOM", false, "capitals inside the final label"},
        {".john@example.com", false, "leading dot"},
        {"john.@example.com", false, "dot before the at sign"},
        {"jo..hn@example.com", false, "double dot in the local part"},
        {"_john@example.com", false, "underscore first"},
        {"john-@example.com", false, "symbol last"},
        {"jo hn@example.com", false, "space"},
        {"jo\"hn@example.com", false, "quote inside a plain local part"},
        {"j\xC3\xB6hn@example.com", false, "non-ASCII letters are not word characters"},
        {"@example.com", false, "no local part"},
        {"john.example.com", false, "no at sign"},
        {"john@@example.com", false, "two at signs"},
        {"a@b@example.com", false, "at sign in a plain local part"},
        {"john@", false, "no domain"},
        {"john@example", false, "no dot in the domain"},
        {"john@example..com", false, "double dot in the domain"},
        {"john@.example.com", false, "domain starts with a dot"},
        {"john@-example.com", false, "label starts with a hyphen"},
        {"john@example.c", false, "final label of one"},
        {"john@example." + std::string(25, 'c'), false, "final label of 25"},
        {"john@example.-com", false, "final label starts with a hyphen"},
        {"john@example.com-", false, "final label ends with a hyphen"},
        {"john@example.co_m", false, "underscore in the final label"},
        {"john@example.com.", false, "trailing dot"},
        {"john@exa mple.com", false, "space in the domain"},
        {"\"\"@example.com", false, "empty quotes"},
        {"\"john\\\"@example.com", false, "closing quote after a backslash"},
        {"\"john@example.com", false, "unclosed quote"},
        {"\"john\"example.com", false, "no at sign after the quotes"},
        {"\"jo\nhn\"@example.com", false, "line feed inside quotes"},
        {"\"john\"@Example.com", false, "quoted, bad domain"},
        {"user@[192.168.0]", false, "three octets"},
        {"user@[192.168.0.1.5]", false, "five octets"},
        {"user@[1921.168.0.1]", false, "four-digit octet"},
        {"user@[192.168.0.1", false, "unclosed bracket"},
        {"user@[a.b.c.d]", false, "letters in brackets"},
        {"user@[IPv6:2001:db8::1]", false, "IPv6 literal"},
        {"user@[192.168.0.1].com", false, "text after the bracket"},
        {"john@example.com\n", false, "trailing newline"},
        {"\njohn@example.com", false, "leading newline"},
        {"a@b.com\nc@d.com", false, "two lines"},
    };
}

TEST(EmailPattern, AcceptsWhatThePatternDescribesAndNothingElse) {
    for (const Case& c : Table()) {
        // EXPECT lets the loop go on after a failure, so one run reports each wrong row together
        // with its reason.
        EXPECT_EQ(IsValidEmailAddress(c.address), c.valid) << c.why << ": " << c.address;
    }
}

TEST(EmailPattern, RefusesAddressesLongerThanTheLimitEvenWhenTheyWouldMatch) {
    const std::string domain = "@example.com";
    // The letters fill up what the 12 bytes of the domain leave, so the address is exactly as long
    // as the limit allows. Its shape fits the pattern, which leaves length as the only thing that
    // can decide.
    const std::string longest = std::string(kMaxEmailAddressBytes - domain.size(), 'a') + domain;
    ASSERT_EQ(longest.size(), kMaxEmailAddressBytes);
    EXPECT_TRUE(IsValidEmailAddress(longest));
    // One more letter in front keeps the shape valid and puts the size one byte over the limit.
    EXPECT_FALSE(IsValidEmailAddress("a" + longest));
    EXPECT_FALSE(IsValidEmailAddress(std::string(100000 - domain.size(), 'a') + domain));
}

TEST(EmailPattern, RefusesANulByteEvenInsideQuotes) {
    // Inside quotes the pattern takes any byte but a line feed; a NUL is refused before it.
    const std::string withNul("\"a\0b\"@example.com", 17);
    // Five bytes of quoted part, NUL included, and twelve of domain make 17. The explicit length
    // keeps what follows the NUL; without it the string would end after two bytes and the test
    // would try another address.
    ASSERT_EQ(withNul.size(), 17u);
    EXPECT_FALSE(IsValidEmailAddress(withNul));
    // A space in the place of the NUL is accepted, so the refusal above is due to that one byte.
    EXPECT_TRUE(IsValidEmailAddress("\"a b\"@example.com"));
}

TEST(EmailPattern, AnswersForLongNearMatchesThatBacktrackHeavily) {
    // Each "ab." label can split between the label's two overlapping runs in two ways; when
    // the one-character final label fails, every combination is retried.
    std::string nearMiss = "a@";
    while (nearMiss.size() + 3 < kMaxEmailAddressBytes) nearMiss += "ab.";
    const std::string fits = nearMiss + "co";
    nearMiss += "c";
    // Where the loop stops depends on the limit. With a limit of 15 it would stop at 14 bytes, and
    // adding "co" would make 16. These checks ensure that the pattern, and not the length rule,
    // decides the two answers below.
    ASSERT_LE(nearMiss.size(), kMaxEmailAddressBytes);
    ASSERT_LE(fits.size(), kMaxEmailAddressBytes);
    // The two addresses share their long run of labels and differ only at the end: "c" is too
    // short for a final label, while "co" is just long enough.
    EXPECT_FALSE(IsValidEmailAddress(nearMiss));
    EXPECT_TRUE(IsValidEmailAddress(fits));

    // A long plain local part of alternating dots, ending in a dot before the at sign.
    std::string dots;
    while (dots.size() + 16 < kMaxEmailAddressBytes) dots += "a.";
    // The text built above ends in a dot, so the first address has a dot right before the at sign,
    // and the extra "a" in the second one cures that. The 16 bytes kept free by the loop leave
    // room for either ending, so neither is refused for its length.
    EXPECT_FALSE(IsValidEmailAddress(dots + "@example.com"));
    EXPECT_TRUE(IsValidEmailAddress(dots + "a@example.com"));

    // Many quote-at pairs: the quoted text may end at any of them.
    std::string quotes = "\"";
    while (quotes.size() + 6 < kMaxEmailAddressBytes) quotes += "\"@";
    // Each quote-at pair but the last is followed by another quote, which cannot start a domain,
    // so only the last pair can close the quoted text. After it "x" fails for want of a dot, and
    // "x.co" passes.
    EXPECT_FALSE(IsValidEmailAddress(quotes + "x"));
    EXPECT_TRUE(IsValidEmailAddress(quotes + "x.co"));
}

TEST(EmailPattern, ConcurrentCallsAnswerAsAlone) {
    const std::vector<Case> table = Table();
    // Each thread counts in its own element, so no lock is needed. This holds for int; a vector of
    // bool packs its elements, and neighbouring writes would then collide.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while the threads run. The
        // table and the counters can be captured by reference, since the threads are joined before
        // either goes away.
        threads.emplace_back([&table, &wrong, t] {
            for (int round = 0; round < 50; ++round) {
                for (const Case& c : table) {
                    if (IsValidEmailAddress(c.address) != c.valid) ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Reading the counters is sound only after the joins, which make the writes of each thread
    // visible here.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace tavorin

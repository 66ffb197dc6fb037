/*
 * Covers strict integer parsing, the escaping of separated fields, and the making of random
 * numbers, UUIDs, codes and tokens. Tests of ranges and sequences use SeededRandom, so their draws
 * repeat from run to run. Tests of identifiers draw from SystemRandom and therefore check the
 * form, and that two UUIDs differ, instead of exact values.
 */
#include "platform/Random.h"
#include "platform/TextEscape.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tavorin {
namespace {

TEST(ParseInt32, AcceptsSignedDecimalsWithSurroundingWhiteSpaceOnly) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied. One past the largest value gives no result instead of wrapping round.
    const Case cases[] = {
        {"0", 0},           {"  42 ", 42},        {"-7", -7},        {"+7", 7},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {"12a", std::nullopt},
        {"1 2", std::nullopt}, {"+-1", std::nullopt}, {"0x10", std::nullopt}, {"1.5", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

TEST(EscapeField, RoundTripsSeparatorsAndBackslashes) {
    const std::string awkward = "a\tb\\t\nc\r";
    // The tab inside the awkward text is escaped, so the only raw tab is the separator and the
    // split gives two fields, not three. The backslash followed by a t must come back as those two
    // characters, not as a tab.
    const auto fields = SplitEscaped(EscapeField(awkward) + "\t" + EscapeField("x"), '\t');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], awkward);
    EXPECT_EQ(fields[1], "x");
}

TEST(Random, RangeStaysWithinBothEndsAndReachesThem) {
    SeededRandom random(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = random.Range(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    // Six distinct values, all within 1 to 6, mean that both ends were reached.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(random.Range(5, 5), 5);
}

TEST(Random, TheSameSeedGivesTheSameSequence) {
    SeededRandom a(99), b(99), c(100);
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        const int x = a.Range(0, 1000000);
        EXPECT_EQ(x, b.Range(0, 1000000));
        // One differing draw out of 20 is enough, since a single draw could match by chance.
        differs |= x != c.Range(0, 1000000);
    }
    EXPECT_TRUE(differs);
}

TEST(Random, UuidsAreVersionFourInTheHyphenatedForm) {
    SystemRandom random;
    // The third group starts with the version digit 4. The fourth starts with 8, 9, a or b, the
    // digits whose top two bits are 10, which marks the variant.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string first = MakeUuidV4(random);
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, MakeUuidV4(random));
}

TEST(Random, CodesAndTokensHaveTheirLengthAndAlphabet) {
    SystemRandom random;
    const std::string code = MakeDigits(random, 8);
    EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{8}"))) << code;
    // The 16 counts bytes, each written as two hex digits, hence 32 characters. MakeDigits above
    // counts characters.
    const std::string token = MakeHexToken(random, 16);
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
}

}  // namespace
}  // namespace tavorin

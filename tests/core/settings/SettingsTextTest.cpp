// The text of a settings file, apart from its bytes' encoding: references
// to the environment in values and their escaping, whole numbers, and how
// deep the names nest. In process, over a made-up environment.

#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings/SettingsText.h"

namespace {

/// A made-up environment that notes every name it is asked for.
class Environment {
public:
    // The returned function holds a pointer to this object, so the Environment must outlive it. A
    // name is noted before it is searched for, so names that have no value show up in Asked() as
    // well.
    SettingsText::Lookup Lookup() {
        return [this](const std::wstring& name) -> std::optional<std::wstring> {
            m_asked.push_back(name);
            const auto it = m_values.find(name);
            // An unset variable gives no value, while one set to nothing gives an empty string.
            // The two must stay apart: "a${EMPTY}b" becomes "ab", but "${MISSING}" is kept as
            // written.
            return it == m_values.end() ? std::nullopt : std::optional(it->second);
        };
    }
    const std::vector<std::wstring>& Asked() const { return m_asked; }

private:
    // DOLLAR's value itself looks like references and ends in a backslash and a dollar sign, so
    // expanding or unescaping it a second time would change the result.
    std::map<std::wstring, std::wstring> m_values = {
        {L"TEMP", L"/var/tmp/q"},
        {L"DOLLAR", L"a$TEMP%TEMP%\\$"},
        {L"EMPTY", L""},
        {L"_x1", L"under"},
    };
    // Kept in order and with repeats: "$TEMP-x.$TEMP" leaves TEMP here twice.
    std::vector<std::wstring> m_asked;
};

struct ExpansionCase {
    const char* name;
    std::wstring stored;
    std::wstring expected;
    // Empty when the text holds no complete, unescaped reference, in which case the lookup must
    // not be called at all.
    std::vector<std::wstring> asked;  // the names looked up, in order
};

class SettingsTextExpansion : public testing::TestWithParam<ExpansionCase> {};

TEST_P(SettingsTextExpansion, ReplacesCompleteReferencesOnly) {
    const ExpansionCase& c = GetParam();
    // A new environment for each case, so the list of names asked for starts empty.
    Environment env;
    EXPECT_EQ(SettingsText::ExpandReferences(c.stored, env.Lookup()), c.expected);
    // Two texts can both come back unchanged for different reasons, and only this check tells them
    // apart: "%MISSING%/d" is a complete reference whose name is asked for and not found, while
    // "%TEMP" has no closing sign and asks for nothing.
    EXPECT_EQ(env.Asked(), c.asked);
}

// The literals double their backslashes. BackslashThenReference is really two backslashes and
// $TEMP: the first stands before a backslash and stays, the second escapes the dollar sign and is
// dropped, which leaves one backslash and $TEMP.
INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsTextExpansion,
    testing::Values(
        ExpansionCase{"Percent", L"%TEMP%/d", L"/var/tmp/q/d", {L"TEMP"}},
        ExpansionCase{"Dollar", L"$TEMP/d", L"/var/tmp/q/d", {L"TEMP"}},
        ExpansionCase{"Braces", L"${TEMP}x", L"/var/tmp/qx", {L"TEMP"}},
        ExpansionCase{"Parentheses", L"$(TEMP)x", L"/var/tmp/qx", {L"TEMP"}},
        ExpansionCase{"NameEndsAtAnyOtherCharacter",
                      L"$TEMP-x.$TEMP",
                      L"/var/tmp/q-x./var/tmp/q",
                      {L"TEMP", L"TEMP"}},
        ExpansionCase{"LongerNameIsAnotherVariable", L"$TEMPX", L"$TEMPX", {L"TEMPX"}},
        ExpansionCase{"UnderscoresAndDigits", L"%_x1%", L"under", {L"_x1"}},
        ExpansionCase{"EmptyValue", L"a${EMPTY}b", L"ab", {L"EMPTY"}},
        ExpansionCase{"TwoInARow", L"%TEMP%%TEMP%", L"/var/tmp/q/var/tmp/q", {L"TEMP", L"TEMP"}},
        ExpansionCase{"UnknownPercent", L"%MISSING%/d", L"%MISSING%/d", {L"MISSING"}},
        ExpansionCase{"UnknownBraces", L"${MISSING}", L"${MISSING}", {L"MISSING"}},
        ExpansionCase{"UnterminatedPercent", L"%TEMP", L"%TEMP", {}},
        ExpansionCase{"UnterminatedBraces", L"${TEMP", L"${TEMP", {}},
        ExpansionCase{"MismatchedClose", L"${TEMP)$(TEMP}", L"${TEMP)$(TEMP}", {}},
        ExpansionCase{"NoName", L"${}$()%%$-", L"${}$()%%$-", {}},
        ExpansionCase{"LonePercent", L"100% sure", L"100% sure", {}},
        ExpansionCase{"LoneDollarAtTheEnd", L"cost $", L"cost $", {}},
        ExpansionCase{"NameBeyondAscii", L"$\u00e9t\u00e9", L"$\u00e9t\u00e9", {}},
        ExpansionCase{"EscapedDollar", L"\\$TEMP", L"$TEMP", {}},
        ExpansionCase{"EscapedPercent", L"\\%TEMP%", L"%TEMP%", {}},
        // The second '%' opens a reference of its own, which is not complete.
        ExpansionCase{"EscapedFirstPercentOnly", L"\\%TEMP%x", L"%TEMP%x", {}},
        ExpansionCase{"OtherBackslashesStay", L"C:\\n\\", L"C:\\n\\", {}},
        ExpansionCase{"BackslashThenReference", L"\\\\$TEMP", L"\\$TEMP", {}},
        // An expanded value is not expanded again.
        ExpansionCase{"NoSecondPass", L"%DOLLAR%", L"a$TEMP%TEMP%\\$", {L"DOLLAR"}},
        ExpansionCase{
            "BeyondTheBasicPlane", L"\U0001F511 %TEMP%", L"\U0001F511 /var/tmp/q", {L"TEMP"}}),
    [](const testing::TestParamInfo<ExpansionCase>& info) { return info.param.name; });

TEST(SettingsTextEscaping, ExpandsBackToTheLiteralText) {
    // The texts mix backslashes with reference signs on purpose. One that already stands before a
    // '$' or '%' must survive the round trip, not be taken for the escape itself.
    const std::wstring texts[] = {
        L"",   L"plain",   L"$TEMP",       L"%TEMP%",   L"${TEMP}$(TEMP)",        L"100% sure",
        L"\\", L"\\$TEMP", L"a\\%TEMP%\\", L"$$%%\\\\", L"\u00e9\U0001F511$TEMP",
    };
    for (const std::wstring& text : texts) {
        // Made anew for each text, so that a name asked for by one text cannot fail the next.
        Environment env;
        const std::wstring escaped = SettingsText::EscapeReferences(text);
        EXPECT_EQ(SettingsText::ExpandReferences(escaped, env.Lookup()), text);
        EXPECT_TRUE(env.Asked().empty()) << "an escaped text names no variable";
    }
    // The round trip alone would accept other ways of escaping, so the exact form is pinned here:
    // '$' and '%' each get a backslash, and the backslash before the 'd' is not doubled.
    EXPECT_EQ(SettingsText::EscapeReferences(L"a$b%c\\d"), L"a\\$b\\%c\\d");
}

struct IntegerCase {
    const char* name;
    std::wstring text;
    // No value means the text is refused. That differs from zero, which "-0" gives.
    std::optional<long> expected;
};

class SettingsTextInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(SettingsTextInteger, ReadsWholeNumbersHeldToThirtyTwoBits) {
    EXPECT_EQ(SettingsText::ReadInteger(GetParam().text), GetParam().expected);
}

// The range is not symmetric. Anything above INT_MAX - 1 is held to INT_MAX - 1, so 2147483646 and
// 2147483647 read alike, while the lower end reaches INT_MIN itself. Numbers out of range are
// held, not refused, even the twenty-digit one that would overflow 64 bits. Blanks around the
// number are skipped, but not the no-break space.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsTextInteger,
    testing::Values(IntegerCase{"Plain", L"42", 42}, IntegerCase{"Blanks", L" \t42 \r\n", 42},
                    IntegerCase{"Negative", L"-7", -7}, IntegerCase{"Plus", L"+5", 5},
                    IntegerCase{"LeadingZeros", L"007", 7}, IntegerCase{"MinusZero", L"-0", 0},
                    IntegerCase{"Empty", L"", std::nullopt},
                    IntegerCase{"OnlyBlanks", L"  \t", std::nullopt},
                    IntegerCase{"BlankInside", L"4 2", std::nullopt},
                    IntegerCase{"TrailingText", L"42abc", std::nullopt},
                    IntegerCase{"Hexadecimal", L"0x10", std::nullopt},
                    IntegerCase{"Exponent", L"1e3", std::nullopt},
                    IntegerCase{"Fraction", L"1.5", std::nullopt},
                    IntegerCase{"SignAlone", L"-", std::nullopt},
                    IntegerCase{"OtherDigits", L"\u0661\u0662", std::nullopt},
                    IntegerCase{"NoBreakSpaceIsNoBlank", L"12\u00a0", std::nullopt},
                    IntegerCase{"LargestKept", L"2147483646", INT_MAX - 1},
                    IntegerCase{"IntMaxIsOneBelow", L"2147483647", INT_MAX - 1},
                    IntegerCase{"HugeIsHeld", L"99999999999999999999", INT_MAX - 1},
                    IntegerCase{"IntMin", L"-2147483648", INT_MIN},
                    IntegerCase{"HugeNegativeIsHeld", L"-99999999999", INT_MIN}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

struct NestingCase {
    const char* name;
    std::wstring text;
    // Levels in the deepest single name, which is one more than the slashes that part it; zero
    // when the text has no names.
    std::size_t depth;
};

class SettingsTextNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(SettingsTextNesting, CountsTheLevelsOfNamesOnly) {
    EXPECT_EQ(SettingsText::NestingDepth(GetParam().text), GetParam().depth);
}

// A header's levels are not added to those of the keys below it: "[a]" followed by "b/c/d/e=1"
// gives 4, not 5. Escapes matter for where a name ends but not for where it parts: if the escaped
// bracket closed its header, that case would give 1 instead of 3. Likewise, a carriage return that
// did not end the line would hide "[d/e]" inside the value and give 1 instead of 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsTextNesting,
    testing::Values(NestingCase{"Nothing", L"", 0}, NestingCase{"Key", L"a=1\n", 1},
                    NestingCase{"Header", L"[a/b/c]\n", 3},
                    NestingCase{"KeyWithSlashes", L"a/b=1\n", 2},
                    NestingCase{"DeepestLineCounts", L"[a]\nb/c/d/e=1\n[f/g]\n", 4},
                    NestingCase{"SlashesInAValue", L"x=a/b/c/d\n", 1},
                    NestingCase{"CommentLines", L"; a/b/c\n# d/e/f\n[g]\n", 1},
                    NestingCase{"TrailingCommentOfAHeader", L"[a] # b/c/d\n", 1},
                    NestingCase{"LeadingBlanks", L"  \t[a/b]\n", 2},
                    NestingCase{"UnclosedHeader", L"[a/b/c\n", 3},
                    NestingCase{"EscapedSlashStillParts", L"[a\\/b]\n", 2},
                    NestingCase{"EscapedBracketEndsNoHeader", L"[a\\]/b/c]\n", 3},
                    NestingCase{"EscapedEqualsEndsNoKey", L"a\\=/b/c=1\n", 3},
                    NestingCase{"CarriageReturnEndsALine", L"x=a/b/c\r[d/e]", 2},
                    NestingCase{"BackslashBeforeLineEnd", L"[a\\\nb/c/d]\n", 3}),
    [](const testing::TestParamInfo<NestingCase>& info) { return info.param.name; });

}  // namespace

// The record a sheet leaves: its fields as a spreadsheet reads them back
// (python3's csv module the witness), and no copy of a password left
// behind once it is gone.

#include "core/sheet/SheetRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "core/util/SecureWipe.h"
#include "support/MemoryScan.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Quote;
using testsupport::TempDir;

struct FieldCase {
    const char* label;
    std::string field;
    std::string written;
};

class SheetRecordFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SheetRecordFields, AreQuotedWhereTheyMustBe) {
    EXPECT_EQ(SheetRecord::Field(GetParam().field), GetParam().written);
}

// What verify compares with: every name a record holds reads back as it
// was, apostrophe and quotes taken off, and every password a sheet draws.
TEST_P(SheetRecordFields, ReadBackAsTheyWere) {
    const std::string& field = GetParam().field;
    SheetRecord record;
    record.Add(field, "0123456789ABCDEF0123\n456789ABCDEF01234567", &field);
    record.Add("given", "0123456789ABCDEF0123\n456789ABCDEF01234567", nullptr);
    const Result<std::vector<RecordEntry>> read = SheetRecord::Parse(record.Text());
    if (field.find('\n') != std::string::npos) {
        // No name spans lines: the manifest it came from holds one a line.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.Reason(), "line 2: a quote is not closed");
        return;
    }
    ASSERT_TRUE(read) << read.Reason();
    ASSERT_EQ(read.Value().size(), 2u);
    EXPECT_EQ(read.Value()[0].name, field);
    EXPECT_EQ(read.Value()[0].thumbprint, "0123456789ABCDEF0123456789ABCDEF01234567");
    // An empty field is a password the manifest gave; a generated one
    // never starts as a formula, so none is read back unguarded.
    if (!SheetRecord::StartsFormula(field)) {
        EXPECT_EQ(read.Value()[0].password,
                  field.empty() ? std::nullopt : std::optional<std::string>(field));
    }
    EXPECT_EQ(read.Value()[1].name, "given");
    EXPECT_EQ(read.Value()[1].password, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SheetRecordFields,
    ::testing::Values(
        FieldCase{"plain", "lobby-1", "lobby-1"}, FieldCase{"empty", "", "\"\""},
        FieldCase{"comma", "a,b", "\"a,b\""},
        FieldCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        FieldCase{"line_break", "a\nb", "\"a\nb\""},
        FieldCase{"carriage_return", "a\rb", "\"a\rb\""},
        FieldCase{"leading_blank", " a", "\" a\""}, FieldCase{"trailing_blank", "a ", "\"a \""},
        FieldCase{"inner_blank", "a b", "a b"}, FieldCase{"formula_equals", "=1+1", "\"'=1+1\""},
        FieldCase{"formula_plus", "+1", "\"'+1\""}, FieldCase{"formula_minus", "-1", "\"'-1\""},
        FieldCase{"formula_at", "@A1", "\"'@A1\""}, FieldCase{"formula_tab", "\tx", "\"'\tx\""},
        FieldCase{"formula_with_quotes", "=\"\"", "\"'=\"\"\"\"\""},
        FieldCase{"formula_sign_inside", "a=b", "a=b"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.label; });

// Generated passwords never start as a formula would, so the record never
// guards one: an apostrophe in front is the password's own, as the random
// draw puts it there one time in a few thousand.
TEST(SheetRecord, APasswordKeepsTheApostropheItStartsWith) {
    for (const std::string password : {"'=x", "'+1,2", "'-", "'@a", "'abc", "''="}) {
        SheetRecord record;
        record.Add("door", "0123456789ABCDEF0123\n456789ABCDEF01234567", &password);
        const Result<std::vector<RecordEntry>> read = SheetRecord::Parse(record.Text());
        ASSERT_TRUE(read) << read.Reason();
        ASSERT_EQ(read.Value().size(), 1u);
        EXPECT_EQ(read.Value()[0].password, std::optional<std::string>(password));
    }
}

TEST(SheetRecord, TextThatIsNoRecordIsRefusedByLine) {
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "the record is empty; it starts with name,thumbprint,password"},
        {"\n \n", "the record is empty; it starts with name,thumbprint,password"},
        {"name,certificate\nlobby-1,a.pem\n", "line 1: the header is not name,thumbprint,password"},
        {"name,thumbprint,password\nlobby-1,AB\n", "line 2: expected 3 fields, found 2"},
        {"name,thumbprint,password\n\n\"lobby,AB,pw\n", "line 3: a quote is not closed"},
    };
    for (const auto& c : cases) {
        const Result<std::vector<RecordEntry>> read = SheetRecord::Parse(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.Reason(), c.reason);
    }
}

TEST(SheetRecord, FormulaStartsAreTheFourSignsTabAndCarriageReturn) {
    for (const char* field : {"=", "+", "-", "@", "\t", "\r", "=x"}) {
        EXPECT_TRUE(SheetRecord::StartsFormula(field)) << field;
    }
    for (const char* field : {"", "a", " =", "'=", "#", "%"}) {
        EXPECT_FALSE(SheetRecord::StartsFormula(field)) << field;
    }
}

// Names and thumbprints of every device, the generated passwords only, as
// python3's csv module reads the file.
TEST(SheetRecord, ReadsBackAsWrittenWithGivenPasswordsLeftOut) {
    const std::string thumbprint = "0123456789ABCDEF0123\n456789ABCDEF01234567";
    const std::string generated[] = {"ab,c\"d e", "q\nr", "plain"};
    SheetRecord record;
    record.Add("lobby-1", thumbprint, &generated[0]);
    record.Add(" =SUM(A1) ", thumbprint, nullptr);
    record.Add("a\"b,c", thumbprint, &generated[1]);
    record.Add("@home", thumbprint, &generated[2]);
    const TempDir dir;
    testsupport::WriteFile(dir.File("record.csv"), record.Text());
    // Each field as Python's repr, one row a line.
    const testsupport::CommandResult r = testsupport::Run(
        "python3 -c 'import csv, sys\n"
        "for row in csv.reader(open(sys.argv[1], newline=\"\")): print(repr(row))' " +
        Quote(dir.File("record.csv")));
    ASSERT_EQ(r.exitCode, 0);
    const std::string print = "'0123456789ABCDEF0123456789ABCDEF01234567'";
    const std::string rows[] = {
        "['name', 'thumbprint', 'password']",
        "['lobby-1', " + print + ", 'ab,c\"d e']",
        // A blank first is no formula: the field is quoted as it is.
        "[' =SUM(A1) ', " + print + ", '']",
        "['a\"b,c', " + print + ", 'q\\nr']",
        "[\"'@home\", " + print + ", 'plain']",
    };
    std::string expected;
    for (const std::string& row : rows) {
        expected += row + "\n";
    }
    EXPECT_EQ(r.out, expected);
}

// A record of many devices grows its text many times; no buffer it leaves
// behind keeps a password, nor does the record once it is gone.
TEST(SheetRecord, LeavesNoCopyOfAPasswordBehind) {
    if (const std::string why = testsupport::WhyLeftoversCannotBeSeen(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const testsupport::SecretNeedle needle;
    {
        // The test's own copies, each made in one allocation: one as it
        // is written, one quoted with a formula's apostrophe.
        std::string plain(needle.Password());
        std::string quoted;
        quoted.reserve(64);
        quoted.append("=").append(needle.Password()).append(",\"");
        const ScopedWipe<std::string> wipePlain(plain);
        const ScopedWipe<std::string> wipeQuoted(quoted);
        auto record = std::make_unique<SheetRecord>();
        for (int i = 0; i < 200; ++i) {
            record->Add("device-" + std::to_string(i), "thumbprint", i % 2 ? &plain : &quoted);
        }
        EXPECT_GE(testsupport::Total(testsupport::ScanMemory(needle.Utf8Tail(), needle)), 200)
            << "the scan finds the passwords the record holds";
    }
    const testsupport::Copies left = testsupport::ScanMemory(needle.Utf8Tail(), needle);
    EXPECT_EQ(testsupport::Total(left), 0) << testsupport::Describe(left);
}

}  // namespace

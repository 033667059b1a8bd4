/*
 * Checks the arithmetic behind a sheet: a length in text becomes millimetres, a paper name becomes
 * a page, and page and label side together become a grid of places. Tables drive the lengths and
 * grids, and expected refusals are compared word for word. The grid test walks the places by index
 * across page breaks, and the module test ties the smallest advised label to the module size a
 * layout reports. The last test sets locale variables for the process and relies on scoped objects
 * to put them back.
 */
#include "core/sheet/SheetLayout.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/TestNames.h"
#include "support/TestSupport.h"

namespace {

// Zero can stand for a refusal because a length of zero is itself refused, as the row 0mm shows.
struct Length {
    const char* text;
    // The unit a number without one is taken in; empty means such a number is refused. "0.3" with
    // mm gives 0.3, while "40" with nothing is no length.
    const char* bareUnit;
    double mm;  // 0: refused
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of Length;
// without it a failing row would be shown as raw bytes.
void PrintTo(const Length& length, std::ostream* os) {
    *os << "'" << length.text << "' bare " << (*length.bareUnit ? length.bareUnit : "refused");
}

class SheetLength : public ::testing::TestWithParam<Length> {};

TEST_P(SheetLength, IsReadInItsUnit) {
    const Result<double> got = SheetLayout::ParseLength(GetParam().text, GetParam().bareUnit);
    if (GetParam().mm == 0) {
        ASSERT_FALSE(got) << got.Value();
        EXPECT_EQ(got.Reason(),
                  "'" + std::string(GetParam().text) + "' is not a length such as 40mm or 1.5in");
    } else {
        ASSERT_TRUE(got) << got.Reason();
        EXPECT_DOUBLE_EQ(got.Value(), GetParam().mm);
    }
}

// An inch is 25.4 mm, so 1.5in gives 38.1. A blank is allowed between number and unit but not in
// front, and "nanmm" is there because the usual number parsers accept nan.
INSTANTIATE_TEST_SUITE_P(Table, SheetLength,
                         ::testing::Values(Length{"40mm", "", 40}, Length{"1.5in", "", 38.1},
                                           Length{"2 in", "", 50.8}, Length{"0.3", "mm", 0.3},
                                           Length{"1", "in", 25.4}, Length{"40", "", 0},
                                           Length{"40cm", "", 0}, Length{"mm", "mm", 0},
                                           Length{"-4mm", "", 0}, Length{"0mm", "", 0},
                                           Length{"nanmm", "", 0}, Length{"40mmx", "", 0},
                                           Length{" 40mm", "", 0}),
                         [](const ::testing::TestParamInfo<Length>& info) {
                             std::string name = testsupport::NameFromText(info.param.text);
                             if (*info.param.bareUnit != '\0') {
                                 // Test names must be unique within the suite, so the bare unit
                                 // becomes part of the name: two rows with the same text but
                                 // different units stay apart.
                                 name += std::string("_Bare") + info.param.bareUnit;
                             }
                             return name;
                         });

TEST(SheetPaper, NamesTheTwoSizesAndRefusesOthers) {
    EXPECT_DOUBLE_EQ(SheetLayout::PaperNamed("a4").Value().width, 210);
    EXPECT_DOUBLE_EQ(SheetLayout::PaperNamed("a4").Value().height, 297);
    // Letter is 8.5 by 11 inches: 8.5 * 25.4 = 215.9 and 11 * 25.4 = 279.4.
    EXPECT_DOUBLE_EQ(SheetLayout::PaperNamed("letter").Value().width, 215.9);
    EXPECT_DOUBLE_EQ(SheetLayout::PaperNamed("letter").Value().height, 279.4);
    EXPECT_EQ(SheetLayout::PaperNamed("A5").Reason(), "unknown paper 'A5'; use a4 or letter");
}

struct Grid {
    const char* paper;
    double label;
    int columns;
    int rows;
};

void PrintTo(const Grid& grid, std::ostream* os) {
    *os << grid.label << " mm on " << grid.paper;
}

class SheetGrid : public ::testing::TestWithParam<Grid> {};

// Every label lies inside the page's margins, none touches another, and the
// grid holds as many as fit.
TEST_P(SheetGrid, FillsThePageWithoutOverlap) {
    const SheetLayout::Paper paper = SheetLayout::PaperNamed(GetParam().paper).Value();
    const Result<SheetLayout> layout = SheetLayout::Make(paper, GetParam().label);
    ASSERT_TRUE(layout) << layout.Reason();
    const SheetLayout& l = layout.Value();
    EXPECT_EQ(l.Columns(), GetParam().columns);
    EXPECT_EQ(l.Rows(), GetParam().rows);
    const int perPage = l.Columns() * l.Rows();
    // Two full pages and the first label of a third. With 4 columns and 5 rows i runs from 0 to
    // 40, and label 40 must be on page 2, as pages count from 0.
    for (int i = 0; i < 2 * perPage + 1; ++i) {
        const SheetLayout::Place p = l.PlaceOf(i);
        EXPECT_EQ(p.page, i / perPage);
        EXPECT_GE(p.x, SheetLayout::kPageMargin);
        EXPECT_GE(p.y, SheetLayout::kPageMargin);
        // A label may end exactly on the margin; the 1e-9 forgives the rounding of the sums.
        EXPECT_LE(p.x + l.LabelSize(), paper.width - SheetLayout::kPageMargin + 1e-9);
        EXPECT_LE(p.y + l.LabelHeight(), paper.height - SheetLayout::kPageMargin + 1e-9);
        // Labels run along the rows, so the first of a row has no neighbour to its left: with 4
        // columns i = 4 is skipped and i = 5 is measured against 4.
        if (i % l.Columns() != 0) {
            EXPECT_NEAR(p.x - l.PlaceOf(i - 1).x, l.LabelSize() + SheetLayout::kGap, 1e-9);
        }
    }
    EXPECT_EQ(l.PagesFor(1), 1);
    EXPECT_EQ(l.PagesFor(perPage), 1);
    EXPECT_EQ(l.PagesFor(perPage + 1), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, SheetGrid,
                         ::testing::Values(Grid{"a4", 38.1, 4, 5}, Grid{"letter", 38.1, 4, 4},
                                           Grid{"a4", 40, 4, 5}, Grid{"a4", 190, 1, 1},
                                           Grid{"a4", 20, 7, 7}),
                         [](const ::testing::TestParamInfo<Grid>& info) {
                             return testsupport::CaseName(info.param.paper, "_Label",
                                                          info.param.label, "mm");
                         });

TEST(SheetGrid, RefusesALabelWiderThanThePage) {
    // 200 mm is less than the paper's 215.9, so it is the margins that make this label too wide.
    const Result<SheetLayout> layout =
        SheetLayout::Make(SheetLayout::PaperNamed("letter").Value(), 200);
    EXPECT_EQ(layout.Reason(), "a label of 200.0 mm does not fit on letter paper");
}

// The suggested size is the smallest whole millimetre that keeps modules
// at the minimum: one millimetre less would not.
TEST(SheetModules, SmallestLabelIsTheFirstThatDoes) {
    const SheetLayout::Paper a4 = SheetLayout::PaperNamed("a4").Value();
    // Real symbol widths: a QR code of version v has 17 + 4v modules a side, so these are versions
    // 1, 2, 6, 10, 15 and 20.
    for (const int modules : {21, 25, 41, 57, 77, 97}) {
        for (const double minimum : {0.2, 0.3, 0.5}) {
            const int smallest = SheetLayout::SmallestLabel(modules, minimum);
            const SheetLayout fits = SheetLayout::Make(a4, smallest).Value();
            const SheetLayout below = SheetLayout::Make(a4, smallest - 1).Value();
            // An exact fit may fall a hair short in floating point. For 57 modules at 0.2 mm, 65
            // across with the quiet zone, 13 mm is just enough and 12 mm gives about 0.185.
            EXPECT_GE(fits.ModuleSize(modules), minimum - 1e-12) << modules << " " << minimum;
            EXPECT_LT(below.ModuleSize(modules), minimum) << modules << " " << minimum;
        }
    }
    // 29 modules and a quiet zone of 4 on each side: 37 across.
    EXPECT_DOUBLE_EQ(SheetLayout::Make(a4, 37).Value().ModuleSize(29), 1.0);
}

}  // namespace

namespace {

// The default paper follows LC_PAPER: a letter-sized locale, compiled for
// the test from glibc's sources, gives letter; C, like most, gives A4.
TEST(SheetPaper, TheLocalesPaperIsTheDefault) {
    const testsupport::TempDir dir;
    // An exit code of 1 means localedef gave warnings but still wrote the locale; only a higher
    // one leaves nothing to test with.
    if (testsupport::Run("localedef -i en_US -f UTF-8 " +
                         testsupport::Quote(dir.File("en_US.UTF-8")) + " 2>/dev/null")
            .exitCode > 1) {
        GTEST_SKIP() << "localedef cannot compile en_US here";
    }
    // glibc looks here for locales first, so the compiled en_US is found even where the system has
    // none installed.
    const testsupport::ScopedEnv path("LOCPATH", dir.Path().c_str());
    // LC_ALL would override LC_PAPER, so it has to be unset for the blocks below to have any
    // effect; LANG matters only for categories not set themselves.
    const testsupport::ScopedEnv all("LC_ALL", nullptr);
    const testsupport::ScopedEnv lang("LANG", "C");
    {
        const testsupport::ScopedEnv paper("LC_PAPER", "en_US.UTF-8");
        EXPECT_EQ(SheetLayout::LocalePaper(), "letter");
    }
    {
        const testsupport::ScopedEnv paper("LC_PAPER", "C");
        EXPECT_EQ(SheetLayout::LocalePaper(), "a4");
    }
    {
        // An unknown locale is no reason to refuse: A4.
        const testsupport::ScopedEnv paper("LC_PAPER", "xx_XX.UTF-8");
        EXPECT_EQ(SheetLayout::LocalePaper(), "a4");
    }
}

}  // namespace

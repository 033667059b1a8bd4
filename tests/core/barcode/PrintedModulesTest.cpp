#include "core/barcode/PrintedModules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The smallest side is the first whole step that keeps the modules at the
// minimum: one step less would not. Millimetres for the label sheet,
// tenths of an inch for the window's printout; squares from version 1
// with the thinnest quiet zone to version 40 with the widest.
TEST(PrintedModules, SmallestSideIsTheFirstStepThatDoes) {
    for (const double step : {1.0, 2.54}) {
        for (const int modules : {23, 37, 85, 93, 185, 209}) {
            for (const double minimum : {0.2, 0.3, 0.5}) {
                SCOPED_TRACE(testing::Message() << step << " mm steps, " << modules
                                                << " modules, at least " << minimum << " mm");
                const int steps = PrintedModules::SmallestSide(modules, minimum, step);
                EXPECT_GE(PrintedModules::Size(steps * step, modules), minimum);
                EXPECT_LT(PrintedModules::Size((steps - 1) * step, modules), minimum);
            }
        }
    }
    // 85 modules need 25.5 mm: 1.1 in, since 1 in gives 0.2988 mm.
    EXPECT_EQ(PrintedModules::SmallestSide(85, 0.3, 2.54), 11);
    // Exactly on a step: 100 modules of 0.3 mm are 30 mm, not 31.
    EXPECT_EQ(PrintedModules::SmallestSide(100, 0.3, 1), 30);
}

TEST(PrintedModules, NothingToSizeGivesNoSide) {
    EXPECT_EQ(PrintedModules::SmallestSide(0, 0.3, 1), 0);
    EXPECT_EQ(PrintedModules::SmallestSide(37, 0.3, 0), 0);
    EXPECT_EQ(PrintedModules::SmallestSide(37, 0, 1), 0);
    EXPECT_EQ(PrintedModules::Size(25.4, 0), 0);
}

// These once overflowed int and looped for ever.
TEST(PrintedModules, ASideBeyondAnyPaperGivesNoSide) {
    for (const double minimum : {3e7, 1e8, 1e300, HUGE_VAL}) {
        EXPECT_EQ(PrintedModules::SmallestSide(41, minimum, 1), 0) << minimum;
    }
    EXPECT_EQ(PrintedModules::SmallestSide(1, 1, 1.0 / PrintedModules::kLargestSide), 0);
    EXPECT_EQ(PrintedModules::SmallestSide(1, 1, 2.0 / PrintedModules::kLargestSide),
              PrintedModules::kLargestSide / 2);
}

TEST(PrintedModules, FiguresAreCutNotRounded) {
    const struct {
        double mm;
        const char* shown;
    } cases[] = {
        {25.4 / 85, "0.29 mm"},  // 0.2988: never "0.30 mm" while under 0.3
        {0.3, "0.30 mm"},       {0.2745, "0.27 mm"}, {25.4 / 37, "0.68 mm"}, {2, "2.00 mm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintedModules::Format(c.mm), c.shown) << c.mm;
    }
}

// The window's question before printing: asked only under the minimum,
// with the size the modules would have and the print size that would do.
TEST(PrintedModules, CheckAsksOnlyUnderTheMinimum) {
    const struct {
        int side;  // tenths of an inch
        int modules;
        bool asks;
        const char* module;
        int enough;
    } cases[] = {
        {10, 85, true, "0.29 mm", 11},  // 0.2988 mm: just under
        {11, 85, false, "", 0},
        {5, 185, true, "0.06 mm", 22},
        {80, 185, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " tenths, " << c.modules << " modules");
        const auto shortfall = PrintedModules::Check(c.side, 2.54, c.modules);
        ASSERT_EQ(shortfall.has_value(), c.asks);
        if (shortfall) {
            EXPECT_EQ(PrintedModules::Format(shortfall->moduleMm), c.module);
            EXPECT_EQ(shortfall->enoughSide, c.enough);
            EXPECT_FALSE(PrintedModules::Check(shortfall->enoughSide, 2.54, c.modules))
                << "the size it names is enough";
        }
    }
}

}  // namespace

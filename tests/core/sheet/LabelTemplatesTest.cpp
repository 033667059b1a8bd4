/*
 * Checks the path from label database files to barcode places on a sheet. The fixture writes a
 * small database into a temporary folder, LabelTemplates loads it and finds products by name, and
 * SheetLayout turns a found template into pages and places. Lengths are also read on their own
 * from a table of texts. The geometric check used for the made-up oval serves again for the
 * database installed on the system, which the last test needs in place.
 */
#include "core/sheet/LabelTemplates.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>

#include "core/sheet/LabelTemplateXml.h"
#include "core/sheet/SheetLayout.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Products name their paper by these ids, and the millimetres expected for a page, such as 210 by
// 297 for A4, come from here.
const char* kPapers = R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" _name="US Letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>
)";

// Two blocks whose labels interleave, an equivalent of it, an entry that
// cannot be read, a roll label whose markup is wider than the label, an oval.
const char* kProducts = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Acme" part="R-1" size="A4" _description="Two blocks">
    <Label-rectangle id="0" width="1in" height="72" round="0">
      <Markup-margin size="2mm"/>
      <Layout nx="2" ny="1" x0="10mm" y0="20mm" dx="30mm" dy="0"/>
      <Layout nx="1" ny="2" x0="5mm" y0="10mm" dx="0" dy="15mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="R-2" equiv="R-1"/>
  <Template brand="Acme" part="Broken" size="A4" _description="Furlongs">
    <Label-rectangle id="0" width="3 furlongs" height="1in">
      <Layout nx="1" ny="1" x0="0" y0="0"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="Roll" size="Other" width="62mm" height="100mm" _description="Tape">
    <Label-rectangle id="0" width="62mm" height="100mm">
      <Markup-rect x1="-1mm" y1="2mm" w="70mm" h="90mm"/>
      <Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="Oval" size="US-Letter" _description="Ovals">
    <Label-ellipse id="0" width="80mm" height="50mm" waste="0">
      <Layout nx="1" ny="1" x0="20mm" y0="30mm" dx="0" dy="0"/>
    </Label-ellipse>
  </Template>
  <Template brand="Acme" part="Disc" size="A4" _description="Discs">
    <Label-cd id="0" radius="58mm" hole="20mm" waste="0">
      <Layout nx="1" ny="2" x0="47mm" y0="20mm" dx="0" dy="130mm"/>
    </Label-cd>
  </Template>
</Glabels-templates>
)";

/// The database as `$XDG_DATA_DIRS` finds it: DIR/libglabels-3.0/templates.
class LabelTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two folder levels are the ones the search through XDG_DATA_DIRS adds, so the
        // temporary folder itself can serve as an entry of that list.
        m_folder = m_dir.File("libglabels-3.0/templates");
        ASSERT_EQ(testsupport::Run("mkdir -p " + testsupport::Quote(m_folder)).exitCode, 0);
        WriteFile(m_folder + "/paper-sizes.xml", kPapers);
        WriteFile(m_folder + "/acme-templates.xml", kProducts);
        // vendors.xml and categories.xml are no products: left aside.
        WriteFile(m_folder + "/vendors.xml", "<?xml version=\"1.0\"?><Glabels-vendors/>");
    }
    LabelTemplates Load() {
        Result<LabelTemplates> db = LabelTemplates::LoadFrom(m_folder);
        // EXPECT_ is needed here because a fatal ASSERT_ can only be used in a function that
        // returns void.
        EXPECT_TRUE(db) << db.Reason();
        return std::move(db.Value());
    }

    TempDir m_dir;
    std::string m_folder;
};

TEST_F(LabelTemplatesTest, ReadsEveryUnitAndGivesEquivalentsTheirOriginalsLabels) {
    const LabelTemplates db = Load();
    // The name is matched without regard to case, outer blanks or repeated blanks. R-2 has nothing
    // but a reference to R-1, so the checks below read R-1's data under R-2's own name.
    const Result<LabelTemplate> found = db.Find("  acme   r-2 ");
    ASSERT_TRUE(found) << found.Reason();
    const LabelTemplate& t = found.Value();
    EXPECT_EQ(t.Name(), "Acme R-2");
    EXPECT_EQ(t.description, "Two blocks");
    EXPECT_EQ(t.paper, "A4");
    EXPECT_DOUBLE_EQ(t.pageWidth, 210);
    EXPECT_DOUBLE_EQ(t.pageHeight, 297);
    // Width and height are written differently, "1in" and a bare "72". A bare number counts
    // points, 72 to the inch, so both are 25.4 mm.
    EXPECT_DOUBLE_EQ(t.width, 25.4);
    EXPECT_DOUBLE_EQ(t.height, 25.4);
    EXPECT_DOUBLE_EQ(t.markup.x, 2);
    // The 2 mm margin is taken off both sides: 25.4 - 2 * 2 = 21.4.
    EXPECT_DOUBLE_EQ(t.markup.width, 21.4);
    // The 2 by 1 block and the 1 by 2 block add up: 2 + 2 = 4.
    EXPECT_EQ(t.LabelsPerSheet(), 4);
    // Labels are counted as the eye reads the sheet, across both blocks.
    const std::vector<LabelTemplate::Corner> corners = t.Corners();
    // The first block gives (10, 20) and (40, 20), the second (5, 10) and (5, 25). Sorted from top
    // to bottom, then from left to right, the second block's labels come first and last.
    const double expected[][2] = {{5, 10}, {10, 20}, {40, 20}, {5, 25}};
    ASSERT_EQ(corners.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(corners[i].x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(corners[i].y, expected[i][1]) << i;
    }

    // A roll label's markup past the label's edges is held to the label.
    const LabelTemplate roll = db.Find("Acme Roll").Value();
    EXPECT_EQ(roll.paper, "Other");
    EXPECT_DOUBLE_EQ(roll.pageWidth, 62);
    EXPECT_DOUBLE_EQ(roll.pageHeight, 100);
    // The markup runs from -1 to 69 mm across a label 62 mm wide, so it is cut to 0 and 62. From
    // top to bottom it runs from 2 to 92 mm of 100 and stays as it is.
    EXPECT_DOUBLE_EQ(roll.markup.x, 0);
    EXPECT_DOUBLE_EQ(roll.markup.y, 2);
    EXPECT_DOUBLE_EQ(roll.markup.width, 62);
    EXPECT_DOUBLE_EQ(roll.markup.height, 90);
    const Result<SheetLayout> layout = SheetLayout::FromTemplate(roll);
    ASSERT_TRUE(layout) << layout.Reason();
    // The sheet holds one label, so three labels take three pages. Labels and pages both count
    // from zero, which puts label 2 on page 2.
    EXPECT_EQ(layout.Value().PagesFor(3), 3);
    EXPECT_EQ(layout.Value().PlaceOf(2).page, 2);
}

TEST_F(LabelTemplatesTest, AnUnknownOrUnreadableProductIsRefusedSayingWhy) {
    // Loading succeeds despite the entry with the bad length. The reason is kept and given only
    // when that product is asked for.
    const LabelTemplates db = Load();
    const Result<LabelTemplate> broken = db.Find("Acme Broken");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.Reason(),
              "the label template 'Acme Broken' cannot be used: acme-templates.xml line 12: "
              "width: '3 furlongs' is not a length");
    // A near miss is not accepted as a match, it only yields suggestions. "Acme Broken" is not
    // among them, though the other five products are.
    const Result<LabelTemplate> unknown = db.Find("Acme R1");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.Reason(), "no label template 'Acme R1' in '" + m_folder +
                                    "'; nearest: 'Acme R-1', 'Acme R-2', 'Acme Roll', "
                                    "'Acme Disc', 'Acme Oval'");
    // A part alone leads to its brand's.
    EXPECT_EQ(db.Nearest("roll", 1), std::vector<std::string>{"Acme Roll"});
    // The search ignores case and looks into descriptions. Two are found because R-2 shares the
    // description of R-1.
    ASSERT_EQ(db.Matching("TWO BLOCKS").size(), 2u);
    EXPECT_EQ(db.Matching("tape").at(0)->Name(), "Acme Roll");
}

TEST_F(LabelTemplatesTest, ADamagedOrMissingDatabaseIsRefusedSayingWhere) {
    WriteFile(m_folder + "/broken-templates.xml",
              "<?xml version=\"1.0\"?>\n<Glabels-templates>\n<Template");
    const Result<LabelTemplates> damaged = LabelTemplates::LoadFrom(m_folder);
    ASSERT_FALSE(damaged);
    // rfind with position 0 tests for a prefix. What follows it is left open and shown if the
    // check fails.
    EXPECT_EQ(
        damaged.Reason().rfind(
            "cannot read the label database: '" + m_folder + "/broken-templates.xml' line 3: ", 0),
        0u)
        << damaged.Reason();

    const char* before = std::getenv("XDG_DATA_DIRS");
    // Copied because setenv may invalidate the text getenv points to. Afterwards the pointer
    // serves only to tell a variable that was unset from one that was empty.
    const std::string kept = before != nullptr ? before : "";
    const std::string nowhere = m_dir.File("nowhere");
    // Two folders, neither of which exists, so that the message has to quote the whole list.
    ASSERT_EQ(::setenv("XDG_DATA_DIRS", (nowhere + ":" + nowhere + "2").c_str(), 1), 0);
    const Result<LabelTemplates> missing = LabelTemplates::Load();
    // The damaged file has to go before the second load, which would otherwise find the folder and
    // fail on it.
    ASSERT_EQ(::unlink((m_folder + "/broken-templates.xml").c_str()), 0);
    // The first folder of the list that holds a database is the one.
    ASSERT_EQ(::setenv("XDG_DATA_DIRS", (nowhere + ":" + m_dir.Path().string() + "/").c_str(), 1),
              0);
    const Result<LabelTemplates> found = LabelTemplates::Load();
    // The variable is put back before the two results are checked, because a failed ASSERT_ leaves
    // the test at once and later tests in this process would see the changed list.
    if (before != nullptr) {
        ::setenv("XDG_DATA_DIRS", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_DIRS");
    }
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Reason(),
              "the label database is missing: no libglabels-3.0/templates/paper-sizes.xml under '" +
                  nowhere + ":" + nowhere + "2' (Debian's package glabels-data holds it)");
    ASSERT_TRUE(found) << found.Reason();
    // Compared as text, so the slash at the end of the list's entry must not appear doubled in the
    // folder's path.
    EXPECT_EQ(found.Value().Folder(), m_folder);
}

struct DatabaseLength {
    const char* text;
    double mm;  // NAN: refused
};

class LabelTemplateLength : public ::testing::TestWithParam<DatabaseLength> {};

TEST_P(LabelTemplateLength, IsReadInItsUnit) {
    const Result<double> got = LabelTemplateXml::Length(GetParam().text);
    // NAN compares unequal even to itself, so the refused cases can only be told with isnan.
    if (std::isnan(GetParam().mm)) {
        ASSERT_FALSE(got) << got.Value();
        EXPECT_EQ(got.Reason(), "'" + std::string(GetParam().text) + "' is not a length");
    } else {
        ASSERT_TRUE(got) << got.Reason();
        EXPECT_NEAR(got.Value(), GetParam().mm, 1e-9);
    }
}

// Worked in points of 25.4 / 72 mm: "9pt" is 9 * 25.4 / 72 = 3.175, and a pica is 12 points. A
// blank before the unit is allowed and so is a minus sign, but a decimal comma is not.
INSTANTIATE_TEST_SUITE_P(Table, LabelTemplateLength,
                         ::testing::Values(DatabaseLength{"72", 25.4}, DatabaseLength{"9pt", 3.175},
                                           DatabaseLength{"0.0625in", 1.5875},
                                           DatabaseLength{"3.2mm", 3.2}, DatabaseLength{"1cm", 10},
                                           DatabaseLength{"1pc", 12 * 25.4 / 72},
                                           DatabaseLength{"-1.5mm", -1.5},
                                           DatabaseLength{"5 mm", 5}, DatabaseLength{"", NAN},
                                           DatabaseLength{"mm", NAN}, DatabaseLength{"1,5mm", NAN},
                                           DatabaseLength{"3 furlongs", NAN},
                                           DatabaseLength{"1e9mm", NAN}));

/// Whether the block of a barcode `side` wide with the text under it, its
/// corner at (x, y) on the page, lies inside `area` of the label at `corner`.
bool Inside(const LabelTemplate::Area& area, const LabelTemplate::Corner& corner, double x,
            double y, double side) {
    // Places are computed in floating point, so a block that exactly touches an edge may miss it
    // by a rounding error.
    const double slack = 1e-6;
    // Moves the block's corner from page coordinates to ones measured from the top left of the
    // area, which itself is placed relative to the label's corner.
    const double left = x - corner.x - area.x;
    const double top = y - corner.y - area.y;
    const double height = side + SheetLayout::kTextHeight;
    if (!area.oval) {
        return left >= -slack && top >= -slack && left + side <= area.width + slack &&
               top + height <= area.height + slack;
    }
    // Half the width and half the height are the semi-axes of an oval that fills the area, with
    // its centre at (a, b).
    const double a = area.width / 2;
    const double b = area.height / 2;
    // Testing the four corners is enough: an ellipse is convex, so a rectangle whose corners lie
    // in it lies in it entirely.
    for (const double cx : {left - a, left + side - a}) {
        for (const double cy : {top - b, top + height - b}) {
            if (cx * cx / (a * a) + cy * cy / (b * b) > 1 + slack) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(LabelTemplatesTest, AnOvalsBarcodeIsTheLargestItHoldsAndADiscIsRefused) {
    const LabelTemplates db = Load();
    const LabelTemplate oval = db.Find("Acme Oval").Value();
    const Result<SheetLayout> layout = SheetLayout::FromTemplate(oval);
    ASSERT_TRUE(layout) << layout.Reason();
    const SheetLayout::Place place = layout.Value().PlaceOf(0);
    const double side = layout.Value().LabelSize();
    // The pair of checks brackets the size. The second moves the corner out by 0.05 and adds 0.11
    // to the side, so the block grows by 0.05 at the left and top and 0.06 at the right and
    // bottom.
    EXPECT_TRUE(Inside(oval.markup, oval.Corners()[0], place.x, place.y, side));
    // A tenth of a millimetre more, centred alike, would leave the oval.
    EXPECT_FALSE(
        Inside(oval.markup, oval.Corners()[0], place.x - 0.05, place.y - 0.05, side + 0.11));
    // Guards against a tiny barcode pushed against the oval's edge, which could satisfy both
    // checks above.
    EXPECT_GT(side, 20);

    // The disc is read and found like any other product. The refusal comes from the layout, not
    // from the database.
    const Result<SheetLayout> disc = SheetLayout::FromTemplate(db.Find("Acme Disc").Value());
    ASSERT_FALSE(disc);
    EXPECT_EQ(disc.Reason(),
              "'Acme Disc' is a CD label: its hole leaves no room for a barcode with the name "
              "under it");
}

// Every product Debian ships is read, and each one's labels are laid out
// inside their markup and their page, or refused by name.
TEST(LabelTemplatesOfDebian, EveryProductIsLaidOutInsideItsLabelsOrRefused) {
    const Result<LabelTemplates> db =
        LabelTemplates::LoadFrom("/usr/share/libglabels-3.0/templates");
    ASSERT_TRUE(db) << db.Reason();
    // An empty search text matches every usable product. The pointers lead into the database, so
    // db has to outlive this list.
    const std::vector<const LabelTemplate*> all = db.Value().Matching("");
    EXPECT_GT(all.size(), 1700u);
    int laidOut = 0;
    for (const LabelTemplate* t : all) {
        SCOPED_TRACE(t->Name());
        const Result<SheetLayout> layout = SheetLayout::FromTemplate(*t);
        if (!layout) {
            // Only two refusals are accepted: a CD label, or a message saying there is no room.
            // Any other reason fails the test and is printed.
            EXPECT_TRUE(t->shape == LabelTemplate::Shape::kCd ||
                        layout.Reason().find("have no room") != std::string::npos)
                << layout.Reason();
            continue;
        }
        ++laidOut;
        const SheetLayout& l = layout.Value();
        // Fatal because the loop below uses the layout's count to index the template's corners.
        ASSERT_EQ(l.PerPage(), t->LabelsPerSheet());
        const std::vector<LabelTemplate::Corner> corners = t->Corners();
        for (int i = 0; i < l.PerPage(); ++i) {
            const SheetLayout::Place p = l.PlaceOf(i);
            // Place i is held against corner i, so this also checks that layout and template count
            // the labels in the same order.
            ASSERT_TRUE(
                Inside(t->markup, corners[static_cast<std::size_t>(i)], p.x, p.y, l.LabelSize()))
                << i;
        }
    }
    // Without a lower bound, a layout that refused nearly everything for lack of room would still
    // pass.
    EXPECT_GT(laidOut, 1500);
}

}  // namespace

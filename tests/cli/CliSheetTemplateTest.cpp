// quorell-cli sheet on label products, checked against glabels-data's XML
// files as xmllint reads them: each page's size as pdfinfo gives it, every
// printed pixel inside a label in use as pdftoppm renders the page, and
// each label's code, read by zbarimg from that label alone, opened by
// openssl with its own device's key.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::TempDir;
using testsupport::WriteFile;

// The same folder that SetUpTestSuite points the tool at through XDG_DATA_DIRS; the expected
// message of UnknownNameGivesTheNearest spells it out too, so the three change together.
const std::string kDatabase = "/usr/share/libglabels-3.0/templates";

// The string() around the path turns a node set into the text of its first node, and a missing
// node into an empty string, so callers test for empty() to learn whether an attribute is there.
// As stderr is dropped, a failed xmllint also reads as empty.
std::string XPath(const std::string& file, const std::string& path) {
    std::string value = testsupport::Run("xmllint --xpath " + Quote("string(" + path + ")") + " " +
                                         Quote(file) + " 2>/dev/null")
                            .out;
    // xmllint ends what it prints with a line break.
    if (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

/// A length of the database in points; a bare number is one.
double Points(const std::string& text) {
    // std::stod throws on empty text, so a length missing from the XML ends the test instead of
    // counting as 0. `used` is where the number stops: "63.5mm" splits into 63.5 and "mm" and
    // gives 63.5 * 72 / 25.4 = 180 points. A unit other than in or mm leaves the number as it is.
    std::size_t used = 0;
    const double number = std::stod(text, &used);
    const std::string unit = text.substr(used);
    return unit == "in" ? number * 72 : unit == "mm" ? number * 72 / 25.4 : number;
}

/// A product as its XML says, in points: page, label box, where its print
/// may go (a rectangle, or the circle of a round label) and its one grid.
struct Product {
    // Page positions run right and down from the page's top left corner; markX and markY run from
    // the label's own corner, so Holds adds them to Left and Top. A round label has its diameter
    // as both width and height.
    double pageWidth = 0, pageHeight = 0;
    bool round = false;
    double width = 0, height = 0;
    double markX = 0, markY = 0, markWidth = 0, markHeight = 0;
    int columns = 0, rows = 0;
    double x0 = 0, y0 = 0, dx = 0, dy = 0;

    int PerPage() const { return columns * rows; }
    // Slots count from 0, along each row and then down, so with 3 columns slot 4 is column 1 of
    // row 1, at x0 + dx, y0 + dy. Neither method checks `slot` against PerPage(), and both need
    // `columns` above zero.
    double Left(int slot) const { return x0 + (slot % columns) * dx; }
    double Top(int slot) const { return y0 + (slot / columns) * dy; }
    /// Whether (x, y) lies inside the print area of label `slot`, give or take `slack`.
    bool Holds(int slot, double x, double y, double slack) const {
        // Distances are taken from the centre of the print area, so one half width serves both
        // sides, and for a round label that half width is the radius.
        const double cx = Left(slot) + markX + markWidth / 2;
        const double cy = Top(slot) + markY + markHeight / 2;
        if (round) {
            return std::hypot(x - cx, y - cy) <= markWidth / 2 + slack;
        }
        return std::abs(x - cx) <= markWidth / 2 + slack &&
               std::abs(y - cy) <= markHeight / 2 + slack;
    }
};

// Finds the one file that holds the product, then reads every length by XPath. The grep needs
// brand and part side by side in that order, as the database writes them; when no file matches,
// at(0) has nothing to return and throws.
Product FromXml(const std::string& brand, std::string part) {
    const std::string file =
        testsupport::Lines(testsupport::Run("grep -l -- " +
                                            Quote("brand=\"" + brand + "\" part=\"" + part + "\"") +
                                            " " + kDatabase + "/*-templates.xml")
                               .out)
            .at(0);
    // Takes the part as an argument because `part` may change below, when the product turns out to
    // be an equivalent of another.
    const auto at = [&](const std::string& p) {
        return "//Template[@brand='" + brand + "' and @part='" + p + "']";
    };
    // An equivalent names another part of its brand and has its measures there, so all later paths
    // use that part. It is looked up in the same file, and just one step is followed.
    const std::string equiv = XPath(file, at(part) + "/@equiv");
    part = equiv.empty() ? part : equiv;
    const std::string t = at(part);
    Product p;
    // A product on a page of its own carries width and height itself; otherwise the size is the id
    // of an entry in paper-sizes.xml.
    const std::string size = XPath(file, t + "/@size");
    if (size == "Other") {
        p.pageWidth = Points(XPath(file, t + "/@width"));
        p.pageHeight = Points(XPath(file, t + "/@height"));
    } else {
        const std::string papers = kDatabase + "/paper-sizes.xml";
        p.pageWidth = Points(XPath(papers, "//Paper-size[@id='" + size + "']/@width"));
        p.pageHeight = Points(XPath(papers, "//Paper-size[@id='" + size + "']/@height"));
    }
    // The element's name depends on the label's shape, so it is matched by its prefix, and the
    // name then tells a round label from the rest.
    const std::string label = t + "/*[starts-with(name(), 'Label-')]";
    p.round = XPath(file, "name(" + label + ")") == "Label-round";
    // The XML gives a round label's radius; doubled it is the width, and the height copies it, so
    // the margin arithmetic below also yields the diameter of the print circle.
    p.width = p.round ? 2 * Points(XPath(file, label + "/@radius"))
                      : Points(XPath(file, label + "/@width"));
    p.height = p.round ? p.width : Points(XPath(file, label + "/@height"));
    // The margin comes off both sides: a width of 180 points with a margin of 9 leaves markWidth
    // at 162, starting at markX 9. Without a margin the whole label may be printed.
    const std::string margin = XPath(file, label + "/Markup-margin/@size");
    const double m = margin.empty() ? 0 : Points(margin);
    p.markX = p.markY = m;
    p.markWidth = p.width - 2 * m;
    p.markHeight = p.height - 2 * m;
    // A markup rectangle replaces what the margin gave, so this step has to come after it.
    if (!XPath(file, label + "/Markup-rect/@w").empty()) {
        p.markX = Points(XPath(file, label + "/Markup-rect/@x1"));
        p.markY = Points(XPath(file, label + "/Markup-rect/@y1"));
        p.markWidth = Points(XPath(file, label + "/Markup-rect/@w"));
        p.markHeight = Points(XPath(file, label + "/Markup-rect/@h"));
    }
    // XPath returns the first match, so a product with several Layout elements would be described
    // by its first grid alone.
    const std::string layout = label + "/Layout";
    p.columns = std::stoi(XPath(file, layout + "/@nx"));
    p.rows = std::stoi(XPath(file, layout + "/@ny"));
    p.x0 = Points(XPath(file, layout + "/@x0"));
    p.y0 = Points(XPath(file, layout + "/@y0"));
    p.dx = Points(XPath(file, layout + "/@dx"));
    p.dy = Points(XPath(file, layout + "/@dy"));
    // An ASSERT cannot be used in a function that returns a value, so this records a failure and
    // still returns. By now `part` is the equivalent's, if there was one.
    EXPECT_GT(p.PerPage(), 0) << brand << " " << part;
    return p;
}

/// A page rendered in grey by pdftoppm, a byte a pixel.
struct Page {
    // Pixels are stored row by row from the top, (x, y) at y * width + x, with 0 for black.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Pages count from 1. With -singlefile pdftoppm adds no page number to the name, so the result is
// page.pgm in `dir`, and each call replaces the one before.
Page Render(const std::string& pdf, int page, int dpi, const TempDir& dir) {
    const std::string out = dir.File("page");
    const std::string n = std::to_string(page);
    EXPECT_EQ(testsupport::Run("pdftoppm -gray -r " + std::to_string(dpi) + " -singlefile -f " + n +
                               " -l " + n + " " + Quote(pdf) + " " + Quote(out))
                  .exitCode,
              0);
    std::ifstream in(out + ".pgm", std::ios::binary);
    std::string magic;
    int max = 0;
    Page p;
    in >> magic >> p.width >> p.height >> max;
    // One whitespace byte parts the PGM header from the pixels, and the formatted reads leave it
    // unread. Taking exactly one byte matters, as a pixel may itself have the value of a space or
    // line break.
    in.get();
    EXPECT_EQ(magic, "P5");
    // The cast comes before the product, so the multiplication is done in size_t and not in int.
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    in.read(reinterpret_cast<char*>(p.pixels.data()),
            static_cast<std::streamsize>(p.pixels.size()));
    return p;
}

/// The smallest box holding every dark pixel: left, top, right, bottom.
std::array<int, 4> DarkBox(const Page& p) {
    // Starts inside out, so the first dark pixel sets all four sides. A blank page leaves right
    // and bottom at -1, which callers can test for.
    std::array<int, 4> box = {p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.pixels[static_cast<std::size_t>(y) * p.width + x] < 128) {
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                       std::max(box[3], y)};
            }
        }
    }
    return box;
}

/// Each page's size in points, as pdfinfo gives it.
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf) {
    // pdfinfo alone reports the page count but the size of one page only, so a second run asks for
    // the range 1 to that count and prints a size line for each. Without a count the result is
    // empty, which fails the caller's check on the number of pages. `pages` points into `all`,
    // which therefore has to be a named string that outlives it.
    std::smatch pages;
    const std::string all = testsupport::Run("pdfinfo " + Quote(pdf)).out;
    if (!std::regex_search(all, pages, std::regex("\nPages: +([0-9]+)\n"))) {
        return {};
    }
    const std::string info =
        testsupport::Run("pdfinfo -f 1 -l " + pages[1].str() + " " + Quote(pdf)).out;
    std::vector<std::pair<double, double>> sizes;
    const std::regex line("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
    for (std::sregex_iterator m(info.begin(), info.end(), line), end; m != end; ++m) {
        sizes.emplace_back(std::stod((*m)[1]), std::stod((*m)[2]));
    }
    return sizes;
}

// Certificates and keys are made once per suite and shared through statics. The parameterised
// fixtures derive from this one and use the same statics; suites run one after another, so each
// teardown has emptied the folder pointer and restored the environment before the next setup saves
// it again.
class CliSheetTemplate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tool reads the database the tests read, whatever the session's folders.
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable is
        // kept apart from an empty one, so that teardown can unset it again.
        s_dataDirs = dirs != nullptr ? std::optional<std::string>(dirs) : std::nullopt;
        ASSERT_EQ(::setenv("XDG_DATA_DIRS", "/usr/share", 1), 0);
        s_dir = std::make_unique<TempDir>();
        // The cd lets the later options use bare file names. With /dev/null as configuration
        // nothing from the machine's openssl.cnf gets in, so subject and extension come on the
        // command line; -nodes leaves the keys without a passphrase.
        const std::string req = "cd " + Quote(s_dir->Path().string()) +
                                " && openssl req -config /dev/null -x509 -days 30 -nodes "
                                "-addext subjectKeyIdentifier=hash ";
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_EQ(testsupport::Run(
                          req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout " + name +
                          ".key -subj /CN=" + name + " -out " + name + ".pem 2>/dev/null")
                          .exitCode,
                      0);
        }
        ASSERT_EQ(testsupport::Run(req + "-newkey rsa:2048 -keyout r.key -subj /CN=r -out r.pem "
                                         "2>/dev/null")
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite() {
        s_dir.reset();
        if (s_dataDirs) {
            ::setenv("XDG_DATA_DIRS", s_dataDirs->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_DIRS");
        }
    }

    // Uses the same index rule as Manifest: device 5 has 5 % 4 = 1, so certificate and key "b".
    // The two must change together.
    static std::string Key(int device) {
        return s_dir->File(std::string(1, kCerts[device % 4]) + ".key");
    }
    // Devices four apart share a key, but each password carries its device's number, so a code on
    // the wrong label is still noticed.
    static std::string Password(int device) { return "secret of device " + std::to_string(device); }

    /// A manifest of `devices` devices: three on P-256, then one on RSA, in turn.
    static std::string Manifest(const TempDir& dir, int devices) {
        std::string text = "name,certificate,password\n";
        for (int i = 0; i < devices; ++i) {
            text += "device-" + std::to_string(i) + "," +
                    s_dir->File(std::string(1, kCerts[i % 4])) + ".pem," + Password(i) + "\n";
        }
        const std::string path = dir.File("devices.csv");
        WriteFile(path, text);
        // The manifest holds passwords in clear, so only its owner may read it.
        EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
        return path;
    }

    // Each letter is the base name of a .key and .pem pair made in SetUpTestSuite; the length must
    // stay equal to the 4 in the modulo of Key and Manifest.
    static constexpr const char* kCerts = "abcr";
    static std::unique_ptr<TempDir> s_dir;
    static std::optional<std::string> s_dataDirs;
};

std::unique_ptr<TempDir> CliSheetTemplate::s_dir;
std::optional<std::string> CliSheetTemplate::s_dataDirs;

// Joins stderr to stdout, so `out` holds the tool's messages as well. The arguments reach the
// shell as they are, and callers quote what needs it.
CommandResult Sheet(const std::string& args) {
    return testsupport::Run(std::string(QUORELL_CLI) + " sheet " + args + " 2>&1");
}

// `label` becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. `start` counts from 1, as --start does.
struct ProductCase {
    const char* label;
    const char* brand;
    const char* part;
    int start;
    int devices;
};

class CliSheetProducts : public CliSheetTemplate,
                         public ::testing::WithParamInterface<ProductCase> {};

// Every page is the product's size; every pixel printed lies inside the
// print area of a label in use, none in the labels before --start; each
// device's code is read from its own label and opens with its own key.
TEST_P(CliSheetProducts, EachCodeLiesInsideItsOwnLabel) {
    const ProductCase& c = GetParam();
    const Product product = FromXml(c.brand, c.part);
    const TempDir dir;
    const std::string pdf = dir.File("sheet.pdf");
    const CommandResult r = Sheet(
        "--check-pdf --template " + Quote(std::string(c.brand) + " " + c.part) + " --start " +
        std::to_string(c.start) + " " + Quote(Manifest(dir, c.devices)) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;

    // Division rounded up over the labels skipped and used. With 21 labels a page, start 5 and 3
    // devices it is (4 + 3 + 20) / 21 = 1 page.
    const int pages = (c.start - 1 + c.devices + product.PerPage() - 1) / product.PerPage();
    const std::vector<std::pair<double, double>> sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(pages));
    for (const auto& [width, height] : sizes) {
        EXPECT_NEAR(width, product.pageWidth, 0.01);
        EXPECT_NEAR(height, product.pageHeight, 0.01);
    }

    constexpr int kDpi = 100;
    const double pointsPerPixel = 72.0 / kDpi;
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        // Slots from `first` up to but not including `last` are in use. Only the first page skips
        // labels: for 21 a page, start 5 and 3 devices these are slots 4, 5 and 6. A page that is
        // full is capped at PerPage().
        const int first = page == 0 ? c.start - 1 : 0;
        const int last =
            std::min(product.PerPage(), c.start - 1 + c.devices - page * product.PerPage());
        const Page p = Render(pdf, page + 1, kDpi, dir);
        int dark = 0;
        int outside = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                if (p.pixels[static_cast<std::size_t>(y) * p.width + x] >= 128) {
                    continue;
                }
                ++dark;
                bool held = false;
                for (int slot = first; slot < last && !held; ++slot) {
                    // Tests the pixel's centre, hence the half, and allows one pixel of slack
                    // (0.72 points at 100 dpi) because rendering rounds edges to whole pixels.
                    held = product.Holds(slot, (x + 0.5) * pointsPerPixel,
                                         (y + 0.5) * pointsPerPixel, pointsPerPixel);
                }
                outside += held ? 0 : 1;
            }
        }
        // A blank page has no pixel outside the labels either, so the check below means something
        // only when there is print.
        EXPECT_GT(dark, 0);
        EXPECT_EQ(outside, 0) << "dark pixels outside the labels in use";
    }

    // pdftoppm takes its crop box in pixels at the resolution asked for, so the 300 here must
    // match the -r 300 below: 180 points become 750 pixels.
    const auto px = [](double points) { return std::to_string(std::lround(points / 72 * 300)); };
    for (int device = 0; device < c.devices; ++device) {
        SCOPED_TRACE("device " + std::to_string(device));
        // Counts from the first label of page 1, the skipped ones included. With 21 labels a page,
        // index 22 is slot 1 of page 2.
        const int index = c.start - 1 + device;
        const int slot = index % product.PerPage();
        const std::string page = std::to_string(index / product.PerPage() + 1);
        const std::string png = dir.File("label");
        ASSERT_EQ(testsupport::Run("pdftoppm -r 300 -gray -png -singlefile -f " + page + " -l " +
                                   page + " -x " + px(product.Left(slot)) + " -y " +
                                   px(product.Top(slot)) + " -W " + px(product.width) + " -H " +
                                   px(product.height) + " " + Quote(pdf) + " " + Quote(png))
                      .exitCode,
                  0);
        const std::string envelope = testsupport::DecodeBarcode(png + ".png");
        // Stops here when no code was read, as there would be nothing to decrypt.
        ASSERT_FALSE(envelope.empty());
        EXPECT_EQ(cryptotest::WitnessDecrypt(envelope, Key(device)), Password(device));
    }
}

// The cases differ in where labels fall: a start of 5 leaves four labels that must stay blank, a
// start of 9 carries the round labels over to a second page, and the roll has one label a page, so
// three devices need three pages.
INSTANTIATE_TEST_SUITE_P(
    Products, CliSheetProducts,
    ::testing::Values(ProductCase{"AveryL7160OnA4", "Avery", "L7160", 5, 3},
                      ProductCase{"HermaEquivalentOnA4", "Herma", "10007", 1, 2},
                      ProductCase{"AveryUsOnLetter", "Avery", "5163", 1, 4},
                      ProductCase{"RoundOverTwoPages", "Avery", "3274.3", 9, 3},
                      ProductCase{"BrotherRollAPageEach", "Brother", "DK-1202", 1, 3}),
    [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.label; });

// The print moves by the offset asked for, right and down, in any unit;
// negative is left and up.
TEST_F(CliSheetTemplate, OffsetMovesThePrintByItsLengths) {
    const TempDir dir;
    const std::string manifest = Manifest(dir, 1);
    const auto box = [&](const std::string& offset) {
        const std::string pdf = dir.File("sheet.pdf");
        const CommandResult r = Sheet("--template 'Avery L7160' " + offset + " " + Quote(manifest) +
                                      " -o " + Quote(pdf));
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return DarkBox(Render(pdf, 1, 300, dir));
    };
    const std::array<int, 4> still = box("");
    const std::array<int, 4> moved = box("--offset 2mm,-0.1in");
    // The equals sign ties a value that begins with a dash to its option. The bare -1.5 counts as
    // millimetres here, whereas Points reads a bare number as points.
    const std::array<int, 4> back = box("--offset=-1.5,3mm");
    // Without this, blank pages would yield equal boxes and comparisons that say nothing about the
    // print.
    ASSERT_GE(still[2], 0);
    // At 300 dpi, 2 mm are about 23.6 pixels and -0.1 inch is -30; rows count downwards, so a
    // negative value is up.
    const double right = 2 / 25.4 * 300;
    const double down = -0.1 * 300;
    for (int i = 0; i < 4; ++i) {
        // Even entries of the box are left and right, odd ones top and bottom. Opposite sides must
        // move alike, so a print that was scaled or cut off would fail; 1.5 pixels allow for
        // rounding to whole pixels.
        EXPECT_NEAR(moved[i] - still[i], i % 2 == 0 ? right : down, 1.5) << i;
        EXPECT_NEAR(back[i] - still[i], i % 2 == 0 ? -1.5 / 25.4 * 300 : 3 / 25.4 * 300, 1.5) << i;
    }
}

// The list names each matching product as the XML gives it: page, label
// size, labels a sheet and description, equivalents under their own names.
TEST_F(CliSheetTemplate, TheListGivesEachMatchingProduct) {
    const CommandResult r = Sheet("--list-templates l7160");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const Product product = FromXml("Avery", "L7160");
    char size[64];
    std::snprintf(size, sizeof size, "%.1f x %.1f mm", product.width * 25.4 / 72,
                  product.height * 25.4 / 72);
    // Compares the whole output, so a second match would fail as well. The search text is in lower
    // case while the product's name is not.
    EXPECT_EQ(r.out, "Avery L7160  A4  " + std::string(size) + "  " +
                         std::to_string(product.PerPage()) + "  Mailing labels\n");
    const CommandResult roll = Sheet("--list-templates 'brother dk-1202'");
    EXPECT_EQ(roll.exitCode, 0) << roll.out;
    EXPECT_TRUE(std::regex_search(roll.out, std::regex("^Brother DK-1202  62\\.1 x 99\\.8 mm  "
                                                       "62\\.1 x 99\\.8 mm  1  Shipping")))
        << roll.out;
    // Each column as wide as its widest field: the descriptions start together.
    const CommandResult many = Sheet("--list-templates l716");
    ASSERT_EQ(many.exitCode, 0) << many.out;
    std::set<std::size_t> starts;
    std::size_t lines = 0;
    // Walks the output line by line, stepping over each line break. The description starts after
    // the last double space of its line, so this relies on descriptions that hold none themselves.
    for (std::size_t at = 0; at < many.out.size(); ++lines) {
        const std::string line = many.out.substr(at, many.out.find('\n', at) - at);
        at += line.size() + 1;
        starts.insert(line.rfind("  ") + 2);
    }
    // Alignment shows only across several lines, so the list has to be long enough for the next
    // check to count.
    EXPECT_GT(lines, 5u) << many.out;
    EXPECT_EQ(starts.size(), 1u) << many.out;
    const CommandResult none = Sheet("--list-templates 'avery l716x'");
    EXPECT_EQ(none.exitCode, 1);
    // rfind with position 0 tests for a prefix, which leaves the rest of the nearest names open.
    EXPECT_EQ(none.out.rfind("quorell-cli: no label template matches 'avery l716x'; nearest: "
                             "'Avery L7160', ",
                             0),
              0u)
        << none.out;
    // Left unquoted, so the shell passes two arguments. Misused options exit with 2, while a name
    // that finds nothing exits with 1.
    const CommandResult two = Sheet("--list-templates avery l7160");
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_EQ(two.out,
              "quorell-cli sheet: --list-templates looks for one text; quote one with spaces\n"
              "Try 'quorell-cli sheet --help'.\n");
}

struct TemplateError {
    const char* label;
    // Holds the whole command and not only options, so a case can put an environment assignment in
    // front and override the fixture's XDG_DATA_DIRS for that run alone.
    std::string args;  // before the manifest
    int exitCode;
    // Literal brackets need escaping. A dot matches no line break, so ".*\n" covers the rest of
    // one line and no further line gets by.
    std::string message;  // a regular expression for the whole output
};

class CliSheetTemplateErrors : public CliSheetTemplate,
                               public ::testing::WithParamInterface<TemplateError> {};

// Never a sheet on the wrong stock: each refusal says why, and writes nothing.
TEST_P(CliSheetTemplateErrors, RefuseWithTheReasonAndWriteNothing) {
    const TempDir dir;
    const std::string pdf = dir.File("sheet.pdf");
    // Two devices, on which the last case relies: it expects its message exactly twice, once for
    // each label.
    const CommandResult r = testsupport::Run(GetParam().args + " " + Quote(Manifest(dir, 2)) +
                                             " -o " + Quote(pdf) + " 2>&1");
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(GetParam().message))) << r.out;
    // access fails when the file does not exist, so a refused run must not leave even an empty
    // PDF.
    EXPECT_NE(::access(pdf.c_str(), F_OK), 0);
}

const std::string kCli = std::string(QUORELL_CLI) + " sheet ";
// Ends the messages with exit code 2, those about the options themselves; the ones with exit code
// 1 come without this hint.
const std::string kUsage = "\nTry 'quorell-cli sheet --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    Sheet, CliSheetTemplateErrors,
    ::testing::Values(
        TemplateError{"UnknownNameGivesTheNearest", kCli + "--template 'Avery L716'", 1,
                      "quorell-cli: no label template 'Avery L716' in "
                      "'/usr/share/libglabels-3.0/templates'; nearest: 'Avery L7160', .*\n"},
        TemplateError{"MissingDatabase",
                      "XDG_DATA_DIRS=" + std::string("/nonexistent") + " " + kCli +
                          "--template 'Avery L7160'",
                      1,
                      "quorell-cli: the label database is missing: no "
                      "libglabels-3.0/templates/paper-sizes.xml under '/nonexistent' \\(Debian's "
                      "package glabels-data holds it\\)\n"},
        TemplateError{"StartPastTheSheet", kCli + "--template 'Avery L7160' --start 22", 2,
                      "quorell-cli sheet: --start 22: a page holds labels 1 to 21" + kUsage},
        TemplateError{
            "OffsetOffThePage", kCli + "--template 'Avery L7160' --offset 0,-20mm", 2,
            "quorell-cli sheet: --offset '0,-20mm': the labels would leave the page" + kUsage},
        TemplateError{"OffsetOfOneLength", kCli + "--template 'Avery L7160' --offset 2mm", 2,
                      "quorell-cli sheet: --offset '2mm': give the move right and down, such as "
                      "1.5mm,-2mm" +
                          kUsage},
        TemplateError{
            "SizeWithATemplate", kCli + "--template 'Avery L7160' --size 30mm", 2,
            "quorell-cli sheet: --template gives the labels' size and page: leave out --size "
            "and --paper" +
                kUsage},
        TemplateError{"ACdLabel", kCli + "--template 'Avery 5824'", 1,
                      "quorell-cli: 'Avery 5824' is a CD label: its hole leaves no room for a "
                      "barcode with the name under it\n"},
        TemplateError{"SmallModulesGiveTheLargestThatFits", kCli + "--template 'Avery 5160'", 1,
                      "(quorell-cli: label 'device-[01]': modules would be 0\\.[0-9]+ mm; the "
                      "labels of 'Avery 5160' hold a barcode of [0-9.]+ mm at most, and modules "
                      "of 0\\.30 mm need [0-9]+ mm: choose larger labels\n){2}"}),
    [](const ::testing::TestParamInfo<TemplateError>& info) { return info.param.label; });

}  // namespace

/*
 * Works out how many labels a page holds and where each one goes, in millimetres. Make() derives a
 * grid from paper and label size, and Placed() returns a copy that starts at a later label and is
 * shifted. PlaceOf(), PagesFor() and FirstOn() all count in places, label index plus skipped
 * labels, so they must agree on m_skip and PerPage(). The remaining functions turn paper names,
 * the locale and typed lengths into the sizes the layout starts from.
 */
#include "core/sheet/SheetLayout.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/barcode/PrintedModules.h"
#include "core/output/OutputDefaults.h"
#include "core/util/Printable.h"

namespace {

constexpr double kMmPerInch = 25.4;

/// Owns a locale object of newlocale().
class LocaleHolder {
public:
    explicit LocaleHolder(locale_t locale) : m_locale(locale) {}
    ~LocaleHolder() {
        // newlocale() returns a zero locale on failure, and that must not be passed to
        // freelocale().
        if (m_locale != locale_t()) {
            freelocale(m_locale);
        }
    }
    // A copy would free the same locale a second time.
    LocaleHolder(const LocaleHolder&) = delete;
    LocaleHolder& operator=(const LocaleHolder&) = delete;
    locale_t Get() const { return m_locale; }

private:
    locale_t m_locale;
};

}  // namespace

Result<SheetLayout::Paper> SheetLayout::PaperNamed(const std::string& name) {
    if (name == "a4") {
        return Paper{"a4", 210, 297};
    }
    if (name == "letter") {
        // 215.9 by 279.4 mm.
        return Paper{"letter", 8.5 * kMmPerInch, 11 * kMmPerInch};
    }
    return Result<Paper>::Failure("unknown paper " + Quoted(name) + "; use a4 or letter");
}

std::string SheetLayout::LocalePaper() {
    // The process's own locale stays as it is: only LC_PAPER is looked at.
    const LocaleHolder locale(newlocale(LC_PAPER_MASK, "", locale_t()));
    if (locale.Get() == locale_t()) {
        return "a4";
    }
    // glibc gives the height in millimetres in place of a string: a 32-bit
    // word in the pointer's low half, the other half undefined.
    const auto height = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale.Get())));
    // The height alone decides: letter's 279.4 mm is given as the whole number 279. Any other
    // height, a4's 297 or legal's 356, gives a4.
    return height == 279 ? "letter" : "a4";
}

Result<double> SheetLayout::ParseLength(const std::string& text, const std::string& bareUnit) {
    const std::string usage = Quoted(text) + " is not a length such as 40mm or 1.5in";
    const char* begin = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    // strtod() skips leading spaces by itself, so " 40mm" is refused by the test of text[0]. It
    // also accepts "nan" and "inf" and turns "1e999" into infinity, which isfinite() stops.
    if (end == begin || !std::isfinite(number) || !(number > 0) || text[0] == ' ') {
        return Result<double>::Failure(usage);
    }
    std::string unit(end);
    // One space may stand between number and unit. With two, the unit stays " mm" and is refused
    // below.
    if (!unit.empty() && unit[0] == ' ') {
        unit.erase(0, 1);
    }
    // If `bareUnit` is empty too, the unit stays empty and the next check refuses the bare number.
    if (unit.empty()) {
        unit = bareUnit;
    }
    if (unit != "mm" && unit != "in") {
        return Result<double>::Failure(usage);
    }
    // Bounded before any arithmetic: past this no paper holds it anyway.
    const double limit = unit == "mm" ? kLongestLength : kLongestLength / kMmPerInch;
    // Compared in the unit as typed: the limit in inches is about 39.37, so "40in" is refused.
    // "1.5in" passes and comes back as 38.1.
    if (number > limit) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.0f mm", kLongestLength);
        return Result<double>::Failure(Quoted(text) + " is more than " + figure);
    }
    return unit == "mm" ? number : number * kMmPerInch;
}

Result<SheetLayout> SheetLayout::Make(const Paper& paper, double labelSize) {
    SheetLayout layout;
    layout.m_paper = paper;
    layout.m_label = labelSize;
    const double width = paper.width - 2 * kPageMargin;
    const double height = paper.height - 2 * kPageMargin;
    // n labels need only n - 1 gaps, so one gap is added to the space before dividing. For 40 mm
    // labels on a4, 196 / 46 gives 4 columns and 283 / 56.04 gives 5 rows, 20 labels a page.
    layout.m_columns = static_cast<int>(std::floor((width + kGap) / (labelSize + kGap)));
    layout.m_rows = static_cast<int>(std::floor((height + kGap) / (layout.LabelHeight() + kGap)));
    if (layout.m_columns < 1 || layout.m_rows < 1) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f mm", labelSize);
        return Result<SheetLayout>::Failure("a label of " + std::string(figure) +
                                            " does not fit on " + paper.name + " paper");
    }
    return layout;
}

double SheetLayout::ModuleSize(int modules) const {
    // The quiet zone lies on both sides of the symbol and takes its share of the label's width.
    return PrintedModules::Size(m_label, modules + 2 * OutputDefaults::kMargin);
}

int SheetLayout::SmallestLabel(int modules, double minModule) {
    return PrintedModules::SmallestSide(modules + 2 * OutputDefaults::kMargin, minModule, 1);
}

SheetLayout::Place SheetLayout::PlaceOf(int index) const {
    // SlotPlace() leaves the page at 0, so it is set afterwards. With 20 a page and 5 skipped,
    // label 17 is place 22: slot 2 of page 1.
    Place place = SlotPlace((index + m_skip) % PerPage());
    place.page = (index + m_skip) / PerPage();
    return place;
}

SheetLayout::Place SheetLayout::SlotPlace(int slot) const {
    Place place;
    if (!m_slots.empty()) {
        place.x = m_slots[static_cast<std::size_t>(slot)].x;
        place.y = m_slots[static_cast<std::size_t>(slot)].y;
    } else {
        // Slots run along a row, then down. With 4 columns of 40 mm labels, slot 6 is column 2 of
        // row 1, at x = 10 + 2 * 46 = 102 and y = 10 + 56.04 = 66.04, before the shift.
        place.x = kPageMargin + (slot % m_columns) * (m_label + kGap);
        place.y = kPageMargin + (slot / m_columns) * (LabelHeight() + kGap);
    }
    place.x += m_dx;
    place.y += m_dy;
    return place;
}

int SheetLayout::PagesFor(int labels) const {
    const int perPage = PerPage();
    // Rounds up, skipped places included: 36 labels after 5 skipped fill 41 places, which take 3
    // pages of 20.
    return (labels + m_skip + perPage - 1) / perPage;
}

int SheetLayout::PerPage() const {
    return m_slots.empty() ? m_columns * m_rows : static_cast<int>(m_slots.size());
}

int SheetLayout::FirstOn(int page) const {
    // Page 0 would give a negative index when labels are skipped, hence the max(). With 20 a page
    // and 5 skipped, page 1 starts at label 15.
    return std::max(0, page * PerPage() - m_skip);
}

Result<SheetLayout> SheetLayout::Placed(int start, double dx, double dy) const {
    if (start < 1 || start > PerPage()) {
        return Result<SheetLayout>::Failure("a page holds labels 1 to " +
                                            std::to_string(PerPage()));
    }
    // The new start and shift replace those of this layout; they are not added to them.
    SheetLayout placed = *this;
    placed.m_skip = start - 1;
    placed.m_dx = dx;
    placed.m_dy = dy;
    // A label pushed off the page would be printed in part, or not at all.
    constexpr double kSlack = 1e-6;
    // Every slot is tried, those before `start` too, since later pages use them. The slack keeps
    // rounding from refusing a label that ends exactly on the paper's edge. The 40 mm grid on a4
    // ends 188 mm across, so it can move right by up to 22 mm.
    for (int slot = 0; slot < PerPage(); ++slot) {
        const Place p = placed.SlotPlace(slot);
        if (p.x < -kSlack || p.y < -kSlack || p.x + m_label > m_paper.width + kSlack ||
            p.y + LabelHeight() > m_paper.height + kSlack) {
            return Result<SheetLayout>::Failure("the labels would leave the page");
        }
    }
    return placed;
}

#pragma once

#include <string>
#include <vector>

#include "core/util/Result.h"

struct LabelTemplate;

/// Where the labels of a sheet go, in millimetres from the page's top-left
/// corner. A label is its barcode's square, quiet zone included, with the
/// caption and the thumbprint under it; labels stand in a grid with gaps
/// to cut along, as many pages as needed. Or the labels of a product of
/// the label database, each barcode as large as its label's markup holds.
class SheetLayout {
public:
    struct Paper {
        std::string name;
        double width = 0;
        double height = 0;
    };
    /// "a4" or "letter".
    static Result<Paper> PaperNamed(const std::string& name);
    /// The locale's paper (LC_PAPER): "letter" where it is letter-sized, "a4" elsewhere.
    static std::string LocalePaper();

    /// A length such as "40mm", "1.5in" or "0.3 mm", in millimetres;
    /// a bare number is taken in `bareUnit` ("mm" or "in"), or refused
    /// when it is empty. Lengths beyond kLongestLength are refused.
    static Result<double> ParseLength(const std::string& text, const std::string& bareUnit);
    static constexpr double kLongestLength = 1000;

    /// The grid for labels of `labelSize` mm; fails when not even one fits.
    static Result<SheetLayout> Make(const Paper& paper, double labelSize);

    /// The labels of `product`, on its page: each barcode the largest square
    /// that, with the text under it, fits inside the label's markup, centred
    /// there. Fails where the labels have no room for one.
    static Result<SheetLayout> FromTemplate(const LabelTemplate& product);
    /// The same labels from label `start` (from 1) of the first page on,
    /// all moved by `dx` mm to the right and `dy` mm down. Fails where the
    /// page has no such label or the print would leave the page.
    Result<SheetLayout> Placed(int start, double dx, double dy) const;

    /// The module size, in mm, of a symbol `modules` wide on this label.
    double ModuleSize(int modules) const;
    /// The smallest label size, in whole millimetres, that gives a symbol
    /// `modules` wide modules of at least `minModule` mm.
    static int SmallestLabel(int modules, double minModule);

    struct Place {
        int page = 0;
        double x = 0;
        double y = 0;
    };
    /// Where label `index` (from 0) goes: its page (from 0) and the top-left
    /// corner of its barcode's square.
    Place PlaceOf(int index) const;
    int PagesFor(int labels) const;
    int PerPage() const;
    /// The index of the first label on `page`.
    int FirstOn(int page) const;
    /// The product's name; empty for the grid.
    const std::string& Product() const { return m_product; }

    const Paper& GetPaper() const { return m_paper; }
    double LabelSize() const { return m_label; }
    double LabelHeight() const { return m_label + kTextHeight; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }

    /// Printers leave the edge of the sheet blank; the grid stays inside.
    static constexpr double kPageMargin = 10;
    /// Space between neighbouring labels, to cut along.
    static constexpr double kGap = 6;
    /// The caption's and the thumbprint's nominal heights; smaller where a
    /// line would be wider than its label.
    static constexpr double kCaptionSize = 3.2;
    static constexpr double kThumbprintSize = 2.1;
    /// Caption and two thumbprint lines under the barcode.
    static constexpr double kTextHeight = 1 + kCaptionSize * 1.25 + 2 * kThumbprintSize * 1.2;

private:
    SheetLayout() = default;
    /// Where the barcode of place `slot` of any page goes.
    Place SlotPlace(int slot) const;

    Paper m_paper;
    double m_label = 0;
    int m_columns = 0;
    int m_rows = 0;
    struct Corner {
        double x = 0;
        double y = 0;
    };
    std::vector<Corner> m_slots;  // a product's: each barcode's corner
    std::string m_product;
    int m_skip = 0;
    double m_dx = 0;
    double m_dy = 0;
};

#pragma once

#include <string>
#include <vector>

/// One label product of the label database Debian ships in glabels-data:
/// its page, the shape and size of its labels and where they stand. Lengths
/// are millimetres from the page's top-left corner.
struct LabelTemplate {
    enum class Shape { kRectangle, kRound, kEllipse, kCd };
    /// Where a label's print may go, relative to the label's top-left
    /// corner: a rectangle, or the ellipse (a circle, if square) it holds.
    struct Area {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool oval = false;
    };
    /// One block of labels: `columns` x `rows`, the first at (x0, y0),
    /// each next one `dx` to the right and `dy` down.
    struct Grid {
        int columns = 1;
        int rows = 1;
        double x0 = 0;
        double y0 = 0;
        double dx = 0;
        double dy = 0;
    };

    std::string brand;
    std::string part;
    std::string description;
    std::string paper;  // the database's name, "A4", "US-Letter"; "Other": a size of its own
    double pageWidth = 0;
    double pageHeight = 0;
    Shape shape = Shape::kRectangle;
    double width = 0;  // the label's box
    double height = 0;
    Area markup;  // inside the markup margin
    std::vector<Grid> grids;

    /// "Avery L7160", as people find it on the box.
    std::string Name() const { return brand + " " + part; }
    int LabelsPerSheet() const;
    /// The top-left corners of the labels' boxes, row by row from the top,
    /// each row from the left.
    struct Corner {
        double x = 0;
        double y = 0;
    };
    std::vector<Corner> Corners() const;
};

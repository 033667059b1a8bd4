#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/util/Result.h"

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

/// The label database as read from one folder of glabels-data's XML files
/// (libxml2): every product, equivalent parts resolved to their originals'
/// labels under their own names.
class LabelTemplates {
public:
    /// The database in the first `libglabels-3.0/templates` folder holding
    /// `paper-sizes.xml` under $XDG_DATA_DIRS (by default /usr/local/share
    /// and /usr/share). Fails, saying where it looked, when there is none,
    /// or with the file, line and reason where one cannot be read.
    static Result<LabelTemplates> Load();
    /// The database in `folder`.
    static Result<LabelTemplates> LoadFrom(const std::string& folder);

    /// The product named "BRAND PART", in any case and spacing. Fails with
    /// the nearest names the database holds.
    Result<LabelTemplate> Find(const std::string& name) const;
    /// The products whose name or description holds `text` (any case),
    /// by name; all of them for an empty text.
    std::vector<const LabelTemplate*> Matching(const std::string& text) const;
    /// Up to `count` names nearest `name`: those holding it first, then by
    /// the fewest letters to change.
    std::vector<std::string> Nearest(const std::string& name, std::size_t count) const;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::vector<LabelTemplate> m_templates;       // by name
    std::map<std::string, std::string> m_broken;  // why, by name as typed
};

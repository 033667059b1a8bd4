#include "core/sheet/LabelTemplateXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "core/util/Printable.h"

namespace {

// An inch is 72 points or 25.4 mm, so a point is about 0.353 mm.
constexpr double kMmPerPoint = 25.4 / 72;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

/// The file parsed without the network and without entities substituted,
/// so a file cannot reach beyond itself.
Result<DocPtr> Parse(const std::string& path) {
    // libxml2 keeps its last error between calls; without this, a failure here could be reported
    // with an earlier file's message and line.
    xmlResetLastError();
    DocPtr doc(xmlReadFile(path.c_str(), nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        std::string reason = "not XML";
        if (const xmlError* error = xmlGetLastError()) {
            reason = "line " + std::to_string(error->line) + ": " +
                     (error->message != nullptr ? error->message : "not XML");
            // libxml2 ends its messages with a newline, which would split the one-line reason.
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
                reason.pop_back();
            }
        }
        return Result<DocPtr>::Failure(Quoted(path) + " " + reason);
    }
    return doc;
}

bool Is(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool HasAttribute(const xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// A missing attribute and an empty one both give an empty string; callers that must tell them
// apart ask HasAttribute first. The text xmlGetProp returns belongs to the caller, hence the copy
// and the xmlFree.
std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

/// Reads a node's lengths and counts; the first fault is kept with its line.
class Reader {
public:
    explicit Reader(std::string file) : m_file(std::move(file)) {}

    // A fault gives 0 and is noted, so callers need not check each length. With `required` false a
    // missing attribute is simply 0, but one that is there and malformed is still a fault.
    double LengthOf(const xmlNode* node, const char* name, bool required = true) {
        if (!HasAttribute(node, name)) {
            if (required) {
                Fail(node, std::string("no ") + name);
            }
            return 0;
        }
        const Result<double> length = LabelTemplateXml::Length(Attribute(node, name));
        if (!length) {
            Fail(node, std::string(name) + ": " + length.Reason());
            return 0;
        }
        return length.Value();
    }
    int CountOf(const xmlNode* node, const char* name) {
        const std::string text = Attribute(node, name);
        int count = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        // The whole text must be the number: "3x" stops short of its end, and an empty or missing
        // attribute is an error of from_chars. The upper bound keeps a mistyped count from
        // producing a huge list of corners.
        if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > 1000) {
            Fail(node, std::string(name) + ": " + Quoted(text) + " is not a count of labels");
            return 1;
        }
        return count;
    }
    void Fail(const xmlNode* node, const std::string& reason) {
        // Later faults may merely follow from the first: a missing width is read as 0 and would
        // then be reported as a label without size.
        if (m_fault.empty()) {
            m_fault = m_file + " line " + std::to_string(xmlGetLineNo(node)) + ": " + reason;
        }
    }
    const std::string& Fault() const { return m_fault; }

private:
    std::string m_file;
    std::string m_fault;
};

/// The label's shape and box; false for an element that is no label.
bool ReadShape(Reader& r, const xmlNode* node, LabelTemplate& t) {
    if (Is(node, "Label-rectangle") || Is(node, "Label-ellipse")) {
        t.shape = Is(node, "Label-rectangle") ? LabelTemplate::Shape::kRectangle
                                              : LabelTemplate::Shape::kEllipse;
        t.width = r.LengthOf(node, "width");
        t.height = r.LengthOf(node, "height");
    } else if (Is(node, "Label-round") || Is(node, "Label-cd")) {
        t.shape =
            Is(node, "Label-round") ? LabelTemplate::Shape::kRound : LabelTemplate::Shape::kCd;
        // A radius of 20 mm gives a box of 40 by 40, which a width or height of its own then
        // replaces.
        t.width = t.height = 2 * r.LengthOf(node, "radius");
        // A CD label may be clipped to a card's width or height.
        t.width = HasAttribute(node, "width") ? r.LengthOf(node, "width") : t.width;
        t.height = HasAttribute(node, "height") ? r.LengthOf(node, "height") : t.height;
    } else {
        return false;
    }
    // Length accepts negative numbers, so the box is checked for them here as well as for zero.
    if (!(t.width > 0) || !(t.height > 0)) {
        r.Fail(node, "the label has no size");
    }
    return true;
}

/// The first markup of the label decides where its print may go.
void ReadMarkup(Reader& r, const xmlNode* label, LabelTemplate& t) {
    const bool oval = t.shape != LabelTemplate::Shape::kRectangle;
    // Without any markup the whole box may be printed on.
    t.markup = LabelTemplate::Area{0, 0, t.width, t.height, oval};
    for (const xmlNode* node = label->children; node != nullptr; node = node->next) {
        if (Is(node, "Markup-margin")) {
            // A margin of 2 mm on a 60 by 30 label leaves 56 by 26 at (2, 2). One too wide gives a
            // size of zero or less, which ReadProducts reports.
            const double margin = r.LengthOf(node, "size");
            t.markup = LabelTemplate::Area{margin, margin, t.width - 2 * margin,
                                           t.height - 2 * margin, oval};
        } else if (Is(node, "Markup-rect")) {
            // Some roll labels mark the whole tape, past the printable label.
            const double x = std::max(0.0, r.LengthOf(node, "x1"));
            const double y = std::max(0.0, r.LengthOf(node, "y1"));
            // The right edge is reckoned from the x1 in the file, not from the clipped `x`, so
            // cutting the left side does not shift it. On a label 62 wide, x1 = -1 and w = 64 give
            // the edges 0 and min(62, 63) = 62.
            const double right = std::min(t.width, r.LengthOf(node, "x1") + r.LengthOf(node, "w"));
            const double bottom =
                std::min(t.height, r.LengthOf(node, "y1") + r.LengthOf(node, "h"));
            t.markup = LabelTemplate::Area{x, y, right - x, bottom - y, false};
        } else if (Is(node, "Markup-circle")) {
            const double radius = r.LengthOf(node, "radius");
            // The file gives the circle's centre, an Area its top-left corner: centre (20, 20) and
            // radius 18 become a 36 by 36 box at (2, 2).
            t.markup =
                LabelTemplate::Area{r.LengthOf(node, "x0") - radius,
                                    r.LengthOf(node, "y0") - radius, 2 * radius, 2 * radius, true};
        } else {
            continue;
        }
        return;
    }
}

void ReadGrids(Reader& r, const xmlNode* label, LabelTemplate& t) {
    for (const xmlNode* node = label->children; node != nullptr; node = node->next) {
        if (Is(node, "Layout")) {
            LabelTemplate::Grid grid;
            grid.columns = r.CountOf(node, "nx");
            grid.rows = r.CountOf(node, "ny");
            grid.x0 = r.LengthOf(node, "x0");
            grid.y0 = r.LengthOf(node, "y0");
            // A step matters only where a second label follows, so a single column may omit `dx`
            // and a single row `dy`.
            grid.dx = r.LengthOf(node, "dx", grid.columns > 1);
            grid.dy = r.LengthOf(node, "dy", grid.rows > 1);
            t.grids.push_back(grid);
        }
    }
    if (t.grids.empty()) {
        r.Fail(label, "the label has no layout");
    }
}

void ReadPage(Reader& r, const xmlNode* node, const LabelTemplateXml::Papers& papers,
              LabelTemplate& t) {
    t.paper = Attribute(node, "size");
    const auto known = papers.find(t.paper);
    // A known id wins over any width and height on the same element; those count only for an id
    // the paper list lacks.
    if (known != papers.end()) {
        t.pageWidth = known->second.first;
        t.pageHeight = known->second.second;
    } else if (HasAttribute(node, "width") && HasAttribute(node, "height")) {
        t.pageWidth = r.LengthOf(node, "width");
        t.pageHeight = r.LengthOf(node, "height");
        t.paper = "Other";
    } else {
        r.Fail(node, "unknown page size " + Quoted(t.paper));
    }
}

}  // namespace

namespace LabelTemplateXml {

Result<double> Length(const std::string& text) {
    double number = 0;
    const char* begin = text.data();
    const char* last = begin + text.size();
    // from_chars does not skip leading blanks itself.
    while (begin != last && *begin == ' ') {
        ++begin;
    }
    // from_chars reads the C locale's numbers whatever the process's is.
    const auto [end, error] = std::from_chars(begin, last, number);
    // Whatever follows the number is the unit; dropping its spaces lets "3.2 mm" pass like
    // "3.2mm". A bare number is in points: "181.4" becomes 181.4 * 25.4 / 72, about 63.99 mm.
    std::string unit(end, last);
    unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
    static const std::pair<const char*, double> kUnits[] = {
        {"", kMmPerPoint}, {"pt", kMmPerPoint}, {"in", 25.4},
        {"mm", 1},         {"cm", 10},          {"pc", 12 * kMmPerPoint}};
    // The range applies before conversion, in the text's own unit. It also refuses "inf" and
    // "nan", which from_chars reads as numbers.
    if (error == std::errc() && number > -1e4 && number < 1e4) {
        for (const auto& [name, mm] : kUnits) {
            if (unit == name) {
                return number * mm;
            }
        }
    }
    return Result<double>::Failure(Quoted(text) + " is not a length");
}

Result<Papers> ReadPapers(const std::string& path) {
    Result<DocPtr> doc = Parse(path);
    if (!doc) {
        return doc.GetStatus();
    }
    Reader r(Quoted(path));
    Papers papers;
    for (const xmlNode* node = xmlDocGetRootElement(doc.Value().get())->children; node != nullptr;
         node = node->next) {
        if (Is(node, "Paper-size")) {
            // Where an id is repeated, the last size stands.
            papers[Attribute(node, "id")] = {r.LengthOf(node, "width"), r.LengthOf(node, "height")};
        }
    }
    // One bad size fails the whole list, unlike a bad product, which is only set aside.
    if (!r.Fault().empty()) {
        return Result<Papers>::Failure(r.Fault());
    }
    return papers;
}

Result<Products> ReadProducts(const std::string& path, const Papers& papers) {
    Result<DocPtr> doc = Parse(path);
    if (!doc) {
        return doc.GetStatus();
    }
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole path.
    const std::string file = path.substr(path.rfind('/') + 1);
    Products products;
    const xmlNode* root = xmlDocGetRootElement(doc.Value().get());
    if (!Is(root, "Glabels-templates")) {
        return products;
    }
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (!Is(node, "Template")) {
            continue;
        }
        // A new Reader for each template keeps one template's fault from condemning the next.
        Reader r(file);
        LabelTemplate t;
        t.brand = Attribute(node, "brand");
        t.part = Attribute(node, "part");
        t.description =
            Attribute(node, HasAttribute(node, "_description") ? "_description" : "description");
        // Only the names are taken here: the original may stand further on or in another file, so
        // LabelTemplates::LoadFrom resolves it once all files are read.
        if (HasAttribute(node, "equiv")) {
            products.equivalents.push_back({t, Attribute(node, "equiv")});
            continue;
        }
        ReadPage(r, node, papers, t);
        const xmlNode* label = node->children;
        // Text and other elements give false and are passed over; the loop stops at the first
        // label, already read into `t`.
        while (label != nullptr && !ReadShape(r, label, t)) {
            label = label->next;
        }
        if (label == nullptr) {
            r.Fail(node, "no label");
        } else {
            ReadMarkup(r, label, t);
            ReadGrids(r, label, t);
        }
        // With no label the markup is still 0 by 0, but the "no label" fault came first and is the
        // one kept.
        if (!(t.markup.width > 0) || !(t.markup.height > 0)) {
            r.Fail(node, "the markup leaves no room to print");
        }
        if (r.Fault().empty()) {
            products.defined.push_back(std::move(t));
        } else {
            products.broken.push_back({t.Name(), r.Fault()});
        }
    }
    return products;
}

}  // namespace LabelTemplateXml

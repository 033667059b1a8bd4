/*
 * Turns the layout options of a sheet request into a SheetLayout, and prints the matching label
 * templates as a table. ChooseLayout first builds an unmoved layout, from a product or from size
 * and paper, and then applies the start and the offset together in one Placed call. ListTemplates
 * formats all its rows before it writes, because the column widths depend on every row. Database
 * loads the templates anew for each call, so a request made with --size never needs them.
 */
#include "cli/SheetLayoutChoice.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "core/sheet/LabelTemplates.h"
#include "core/util/AtomicFile.h"
#include "core/util/Printable.h"

namespace {

LabelTemplates Database() {
    Result<LabelTemplates> db = LabelTemplates::Load();
    if (!db) {
        throw CliFailure(db.Reason());
    }
    return std::move(db.Value());
}

/// One length of --offset: signed, in mm when bare; 0 is no move.
double OffsetLength(const std::string& text, const std::string& all) {
    // The sign is taken off here and put back on the result, so ParseLength gets the bare size:
    // "-2mm" is parsed as "2mm" and then negated.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string size = negative ? text.substr(1) : text;
    // Only zeros and dots, such as "0" or "-0.0", mean no move and skip ParseLength. An empty text
    // or a lone "-" also has no other character, so the second test sends it on to ParseLength.
    if (size.find_first_not_of("0.") == std::string::npos && !size.empty()) {
        return 0;
    }
    const Result<double> length = SheetLayout::ParseLength(size, "mm");
    if (!length) {
        throw UsageError("--offset " + Quoted(all) + ": " + length.Reason());
    }
    return negative ? -length.Value() : length.Value();
}

// One decimal in every case, so 210 gives "210.0" and 63.5 gives "63.5".
std::string Millimetres(double mm) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", mm);
    return figure;
}

}  // namespace

SheetLayout ChooseLayout(const SheetRequest& request) {
    // A starting value only: each branch below assigns a layout or throws.
    Result<SheetLayout> layout = Status::Failure("");
    // A product decides page and labels alone; --size and --paper are not looked at then.
    if (!request.product.empty()) {
        const Result<LabelTemplate> product = Database().Find(request.product);
        if (!product) {
            throw CliFailure(product.Reason());
        }
        layout = SheetLayout::FromTemplate(product.Value());
    } else {
        const Result<double> size = SheetLayout::ParseLength(request.size, "");
        if (!size) {
            throw UsageError("--size: " + size.Reason());
        }
        const Result<SheetLayout::Paper> paper = SheetLayout::PaperNamed(
            request.paper.empty() ? SheetLayout::LocalePaper() : request.paper);
        if (!paper) {
            throw UsageError("--paper: " + paper.Reason());
        }
        layout = SheetLayout::Make(paper.Value(), size.Value());
    }
    // Reached when the product or the size and paper were each accepted but no layout came of
    // them.
    if (!layout) {
        throw CliFailure(layout.Reason());
    }
    double dx = 0;
    double dy = 0;
    if (!request.offset.empty()) {
        // Split at the first comma. Each half is parsed alone, but the whole text goes along so
        // that the error quotes what was typed.
        const std::size_t comma = request.offset.find(',');
        if (comma == std::string::npos) {
            throw UsageError("--offset " + Quoted(request.offset) +
                             ": give the move right and down, such as 1.5mm,-2mm");
        }
        dx = OffsetLength(request.offset.substr(0, comma), request.offset);
        dy = OffsetLength(request.offset.substr(comma + 1), request.offset);
    }
    const Result<SheetLayout> placed = layout.Value().Placed(request.start, dx, dy);
    if (!placed) {
        // Placed gives one reason for both options, so the one to name is worked out here. With 24
        // labels a page, --start 25 is named as the start; with --start 24 the offset is named.
        const std::string what = request.start > 1 && request.start > layout.Value().PerPage()
                                     ? "--start " + std::to_string(request.start)
                                     : "--offset " + Quoted(request.offset);
        throw UsageError(what + ": " + placed.Reason());
    }
    return placed.Value();
}

void ListTemplates(const SheetRequest& request) {
    // Matching hands back pointers, so the database stays in a local until the rows are built.
    const LabelTemplates db = Database();
    const std::vector<const LabelTemplate*> found = db.Matching(request.listText);
    if (found.empty()) {
        std::string nearest;
        for (const std::string& n : db.Nearest(request.listText, 5)) {
            nearest += (nearest.empty() ? "" : ", ") + Quoted(n);
        }
        throw CliFailure("no label template matches " + Quoted(request.listText) +
                         (nearest.empty() ? "" : "; nearest: " + nearest));
    }
    // Name, page, label size, labels a sheet and description, each column as
    // wide as its widest field, so the descriptions line up.
    std::vector<std::array<std::string, 5>> rows;
    // The braces set the widths to zero, which the running maximum below starts from.
    std::array<std::size_t, 5> widths{};
    for (const LabelTemplate* t : found) {
        // "Other" says nothing about the page, so its measures stand in, such as "100.0 x 150.0
        // mm".
        const std::string page = t->paper != "Other" ? Printable(t->paper)
                                                     : Millimetres(t->pageWidth) + " x " +
                                                           Millimetres(t->pageHeight) + " mm";
        // Round labels and CDs show one measure, their width, such as "40.0 mm round".
        const std::string label =
            t->shape == LabelTemplate::Shape::kRound || t->shape == LabelTemplate::Shape::kCd
                ? Millimetres(t->width) + " mm round" +
                      (t->shape == LabelTemplate::Shape::kCd ? " (CD)" : "")
                : Millimetres(t->width) + " x " + Millimetres(t->height) + " mm" +
                      (t->shape == LabelTemplate::Shape::kEllipse ? " oval" : "");
        // Names pass through Printable before they are measured, so the widths fit the text that
        // is written.
        rows.push_back({Printable(t->Name()), page, label, std::to_string(t->LabelsPerSheet()),
                        Printable(t->description)});
        for (std::size_t c = 0; c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], rows.back()[c].size());
        }
    }
    std::string out;
    for (std::array<std::string, 5>& row : rows) {
        // Stops before the last column, which gets no padding, so lines do not end in spaces.
        for (std::size_t c = 0; c + 1 < row.size(); ++c) {
            row[c].resize(widths[c], ' ');
            out += row[c] + "  ";
        }
        out += row.back() + "\n";
    }
    const Status written = AtomicFile::WriteAll(STDOUT_FILENO, out.data(), out.size());
    if (!written) {
        throw CliFailure("cannot write to standard output: " + written.Reason());
    }
}

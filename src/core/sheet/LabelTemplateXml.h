#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/sheet/LabelTemplate.h"
#include "core/util/Result.h"

/// glabels-data's XML files as libxml2 reads them.
namespace LabelTemplateXml {

/// A length of the database ("181.4" in points, "3.2mm", "0.0625in",
/// "1cm", "1pc", "9pt"), in millimetres.
Result<double> Length(const std::string& text);

/// Page sizes by their id ("A4", "US-Letter"): width and height in mm.
using Papers = std::map<std::string, std::pair<double, double>>;
Result<Papers> ReadPapers(const std::string& path);

/// What one file of products gives: the products it defines in full, those
/// that name another part of their brand as their equivalent (only their
/// names and descriptions filled in), and those it defines unreadably.
struct Products {
    std::vector<LabelTemplate> defined;
    struct Equivalent {
        LabelTemplate names;
        std::string original;  // the part
    };
    std::vector<Equivalent> equivalents;
    struct Broken {
        std::string name;
        std::string reason;  // "FILE line N: ..."
    };
    std::vector<Broken> broken;
};
/// Fails where the file is not XML at all; a file of another kind gives nothing.
Result<Products> ReadProducts(const std::string& path, const Papers& papers);

}  // namespace LabelTemplateXml

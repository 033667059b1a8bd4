#include "core/sheet/SheetRecord.h"

#include <algorithm>

#include "core/util/SecureWipe.h"

namespace {

std::string OneLine(std::string thumbprint) {
    thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), '\n'), thumbprint.end());
    return thumbprint;
}

}  // namespace

SheetRecord::SheetRecord() : m_text("name,thumbprint,password\n") {}

SheetRecord::~SheetRecord() {
    SecureWipe(m_text);
}

void SheetRecord::Add(const std::string& name, const std::string& thumbprint,
                      const std::string* generated) {
    std::string line = Field(name) + "," + OneLine(thumbprint) + ",";
    const ScopedWipe<std::string> wipeLine(line);
    if (generated != nullptr) {
        std::string field = Field(*generated);
        const ScopedWipe<std::string> wipeField(field);
        line.reserve(line.size() + field.size() + 1);
        line += field;
    }
    line += "\n";
    // The record holds passwords already.
    AppendWiping(m_text, line);
}

bool SheetRecord::StartsFormula(const std::string& field) {
    return !field.empty() && std::string("=+-@\t\r").find(field.front()) != std::string::npos;
}

std::string SheetRecord::Field(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos && !field.empty() &&
        field.front() != ' ' && field.back() != ' ' && !StartsFormula(field)) {
        return field;
    }
    // Room for every quote doubled: a password is never left in a buffer
    // that grew.
    std::string quoted;
    quoted.reserve(2 * field.size() + 3);
    quoted = StartsFormula(field) ? "\"'" : "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

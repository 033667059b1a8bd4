/*
 * Builds the CSV record of names, thumbprints and optional passwords, and parses such text back
 * into entries. Add quotes what needs it and appends one line to the text held in memory; Parse
 * checks the header, then turns each further line into an entry. As the text may hold passwords,
 * the buffers that carry them here are wiped when they go out of use.
 */
#include "core/sheet/SheetRecord.h"

#include <algorithm>

#include "core/sheet/CsvFile.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

// Joins the label's two thumbprint lines, "AB\nCD" to "ABCD", since Add writes the result without
// passing it through Field.
std::string OneLine(std::string thumbprint) {
    thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), '\n'), thumbprint.end());
    return thumbprint;
}

/// A field as Field wrote it, without the apostrophe it may have put in front.
std::string Unguarded(const std::string& field) {
    if (field.size() > 1 && field[0] == '\'' && SheetRecord::StartsFormula(field.substr(1, 1))) {
        return field.substr(1);
    }
    return field;
}

}  // namespace

RecordEntry::~RecordEntry() {
    if (password) {
        SecureWipe(*password);
    }
}

// Parse demands exactly this header, so a record without entries still parses, to an empty list.
SheetRecord::SheetRecord() : m_text("name,thumbprint,password\n") {}

SheetRecord::~SheetRecord() {
    SecureWipe(m_text);
}

// A null `generated` leaves the third field empty, which Parse reads as no password.
void SheetRecord::Add(const std::string& name, const std::string& thumbprint,
                      const std::string* generated) {
    std::string line = Field(name) + "," + OneLine(thumbprint) + ",";
    const ScopedWipe<std::string> wipeLine(line);
    if (generated != nullptr) {
        std::string field = Field(*generated);
        const ScopedWipe<std::string> wipeField(field);
        // Reserved before the password goes in, with one byte for the newline: growing later would
        // free a buffer still holding the password, out of reach of wipeLine.
        line.reserve(line.size() + field.size() + 1);
        line += field;
    }
    line += "\n";
    // The record holds passwords already.
    AppendWiping(m_text, line);
}

// Spreadsheets may run a cell that begins with such a character as a formula; only the first
// character counts.
bool SheetRecord::StartsFormula(const std::string& field) {
    return !field.empty() && std::string("=+-@\t\r").find(field.front()) != std::string::npos;
}

// Plain fields pass unchanged. Otherwise a"b becomes "a""b", and =1 becomes "'=1" with an
// apostrophe in front. Empty fields and those with a space at either end are quoted too.
std::string SheetRecord::Field(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos && !field.empty() &&
        field.front() != ' ' && field.back() != ' ' && !StartsFormula(field)) {
        return field;
    }
    // Room for every quote doubled: a password is never left in a buffer
    // that grew.
    std::string quoted;
    // The worst case is every character doubled, two enclosing quotes and the apostrophe: 11 bytes
    // for a field of 4.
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

Result<std::vector<RecordEntry>> SheetRecord::Parse(const std::string& text) {
    using R = Result<std::vector<RecordEntry>>;
    std::vector<RecordEntry> entries;
    bool header = false;
    const Status lines =
        CsvFile::ForEachLine(text, 0, [&](int number, const std::vector<std::string>& f) {
            if (!header) {
                // Names, order and number of columns must all match.
                if (f != std::vector<std::string>{"name", "thumbprint", "password"}) {
                    return Status::Failure("line " + std::to_string(number) +
                                           ": the header is not name,thumbprint,password");
                }
                header = true;
                return Status::Ok();
            }
            if (f.size() != 3) {
                return Status::Failure("line " + std::to_string(number) +
                                       ": expected 3 fields, found " + std::to_string(f.size()));
            }
            RecordEntry entry;
            entry.name = Unguarded(f[0]);
            entry.thumbprint = f[1];
            // Generated passwords are never guarded: an apostrophe is their own.
            if (!f[2].empty()) {
                entry.password = f[2];
            }
            entries.push_back(std::move(entry));
            return Status::Ok();
        });
    if (!lines) {
        return lines;
    }
    // Reached when the text gave no line at all, so the callback never ran.
    if (!header) {
        return R::Failure("the record is empty; it starts with name,thumbprint,password");
    }
    return entries;
}

Result<std::vector<RecordEntry>> SheetRecord::Read(const std::string& path, bool pipeToo) {
    unsigned mode = 0;
    Result<std::string> text = CsvFile::Read(path, kMaxFileSize, "record", &mode, pipeToo);
    if (!text) {
        return text.GetStatus();
    }
    // Set up before parsing, so the file's text is wiped on failure as well as on success.
    const ScopedWipe<std::string> wipeText(text.Value());
    Result<std::vector<RecordEntry>> entries = Parse(text.Value());
    if (!entries) {
        return Status::Failure("record " + Quoted(path) + ": " + entries.Reason());
    }
    return entries;
}

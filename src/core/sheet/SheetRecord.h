#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// One device's line of a record, as read back.
struct RecordEntry {
    std::string name;
    std::string thumbprint;               // 40 hexadecimal digits
    std::optional<std::string> password;  // none where the manifest gave it

    /// Wipes the password, here and in copies left as a vector grows.
    ~RecordEntry();
};

/// The record a sheet leaves beside it: "name,thumbprint,password", one
/// device a line, for whoever sets the devices up. Only generated
/// passwords are written; a device whose password the manifest gave has
/// that field empty. The text is wiped when the record goes.
class SheetRecord {
public:
    SheetRecord();
    ~SheetRecord();
    SheetRecord(const SheetRecord&) = delete;
    SheetRecord& operator=(const SheetRecord&) = delete;

    /// The next device's line; `generated` null when the manifest gave the password.
    void Add(const std::string& name, const std::string& thumbprint, const std::string* generated);
    const std::string& Text() const { return m_text; }

    /// What a spreadsheet takes for the start of a formula.
    static bool StartsFormula(const std::string& field);
    /// A CSV field, quoted where it must be. One that a spreadsheet would
    /// take for a formula gets an apostrophe in front, which spreadsheets
    /// show as text; generated passwords never start so, and so read back
    /// exactly.
    static std::string Field(const std::string& field);

    /// The devices of a record's text, as Add writes them; a name a
    /// spreadsheet would have taken for a formula loses its apostrophe.
    /// Reasons name the line: "line 3: expected 3 fields, found 2".
    static Result<std::vector<RecordEntry>> Parse(const std::string& text);
    /// Reads the record at `path` and parses it.
    static Result<std::vector<RecordEntry>> Read(const std::string& path, bool pipeToo = false);

    /// Records are a line a device; anything larger is refused unread.
    static constexpr std::size_t kMaxFileSize = 16 << 20;

private:
    std::string m_text;
};

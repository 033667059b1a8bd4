#pragma once

#include <string>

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

private:
    std::string m_text;
};

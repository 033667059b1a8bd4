#pragma once

#include <string>
#include <vector>

#include <wx/log.h>

namespace testsupport {

/// Keeps every log record instead of showing it, in place of the active log
/// target while it exists, so tests can look at what the user would have
/// been shown.
class LogRecorder : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        wxString message;
        std::string file;
        std::string function;
    };

    LogRecorder();
    ~LogRecorder() override;
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<Record>& Records() const { return m_records; }
    /// Messages at `upTo` or more severe, in order.
    std::vector<wxString> Messages(wxLogLevel upTo) const;
    /// Messages at error level, in order.
    std::vector<wxString> Errors() const { return Messages(wxLOG_Error); }
    void Clear() { m_records.clear(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_previous;
    std::vector<Record> m_records;
};

}  // namespace testsupport

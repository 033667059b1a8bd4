#pragma once

#include <vector>

#include <wx/log.h>

/// Records the messages logged while it exists at `upTo` or more severe
/// (errors unless told), in place of the active log target.
class LogRecorder : public wxLog {
public:
    explicit LogRecorder(wxLogLevel upTo = wxLOG_Error)
        : m_upTo(upTo), m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(m_previous); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<wxString>& Errors() const { return m_errors; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level <= m_upTo) {
            m_errors.push_back(msg);
        }
    }

private:
    wxLogLevel m_upTo;
    wxLog* m_previous;
    std::vector<wxString> m_errors;
};

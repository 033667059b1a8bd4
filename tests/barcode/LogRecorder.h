#pragma once

#include <vector>

#include <wx/log.h>

/// Records the error-level messages logged while it exists, in place of
/// the active log target.
class LogRecorder : public wxLog {
public:
    LogRecorder() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(m_previous); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<wxString>& Errors() const { return m_errors; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Error) {
            m_errors.push_back(msg);
        }
    }

private:
    wxLog* m_previous;
    std::vector<wxString> m_errors;
};

/*
 * Makes itself the active wxWidgets log target while it lives and restores the previous one
 * afterwards, so nested recorders must be destroyed in reverse order.
 */
#include "support/LogRecorder.h"

namespace testsupport {

LogRecorder::LogRecorder() : m_previous(wxLog::SetActiveTarget(this)) {}

LogRecorder::~LogRecorder() {
    wxLog::SetActiveTarget(m_previous);
}

std::vector<wxString> LogRecorder::Messages(wxLogLevel upTo) const {
    std::vector<wxString> messages;
    for (const Record& r : m_records) {
        // Less severe levels have higher numbers in wxWidgets.
        if (r.level <= upTo) {
            messages.push_back(r.message);
        }
    }
    return messages;
}

void LogRecorder::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    m_records.push_back(
        {level, msg, info.filename ? info.filename : "", info.func ? info.func : ""});
}

}  // namespace testsupport

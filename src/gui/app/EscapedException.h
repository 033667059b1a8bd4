#pragma once

/// Logs the exception being handled as an error, which the toolkit's log
/// shows the user in one message box. Call only inside a catch block.
void ReportEscapedException();

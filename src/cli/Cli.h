#pragma once

/// Runs quorell-cli's command line and returns the exit status: 0 done,
/// 1 the job failed, 2 a usage error. Messages go to standard error.
int RunCli(int argc, char** argv);

/// True when the command line needs the extras module (sealing,
/// thumbprints, generated passwords, captions); help never does.
bool NeedsExtras(int argc, char** argv);

#pragma once

#include <sys/types.h>

#include "core/util/Result.h"

/// Makes the program's work run where no other process of the user can read
/// it: the process is made undumpable, then forked, and the fork does the
/// work. A descriptor to /proc/PID/mem opened while the loader ran keeps
/// reading the started process, which holds nothing but what it was started
/// with; the fork's memory was never open to anyone.
///
/// Called first thing in main(), before any thread is made. Returns in the
/// fork, which carries on with main(). The started process never returns:
/// it waits, passes on the signals sent to it, stops when it is told to
/// stop, and ends as the fork ended (its exit status, or killed by the same
/// signal). A failure to fork is returned in the started process.
Status ContinueInPrivateProcess();

/// The pid that the program's starter knows: the waiting process once
/// ContinueInPrivateProcess() has returned, else this one.
pid_t StartedProcess();

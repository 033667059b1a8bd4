#pragma once

/// Runs the command line in the extras module beside the running executable
/// and returns its exit status; 1, with a message, when the module cannot
/// be loaded.
int RunInExtrasModule(int argc, char** argv);

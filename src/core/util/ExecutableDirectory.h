#pragma once

#include <string>

/// Directory of the running executable, through /proc/self/exe (links
/// resolved); empty when it cannot be found.
std::string ExecutableDirectory();

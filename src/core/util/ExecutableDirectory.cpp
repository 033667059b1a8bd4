/*
 * Finds the program's folder by reading a link in /proc and cutting off the last path component.
 */
#include "core/util/ExecutableDirectory.h"

#include <unistd.h>

#include <climits>
#include <vector>

std::string ExecutableDirectory() {
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) {
        return std::string();
    }
    const std::string exe(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    // "/opt/bin/app" gives "/opt/bin"; "/app" gives "/", since the root keeps its slash.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

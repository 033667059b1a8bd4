/*
 * Counts how often a pattern lies in this process's own memory, leaving out the pages where the
 * test keeps the pattern itself. SecretNeedle maps those pages, puts the password and its wide
 * form in the first and files after it, and hands out views into them. ScanMemory() walks
 * /proc/self/maps, skips the needle's mapping and reads others through /proc/self/mem. The views
 * end with the needle, so it must outlive their use.
 */
#include "support/MemoryScan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

constexpr std::size_t kPageSize = 4096;
// Well past the password's 41 bytes, and a multiple of the size of wchar_t.
constexpr std::size_t kWideOffset = 1024;
// The first page holds the password; files follow it.
constexpr std::size_t kPages = 64;

}  // namespace

SecretNeedle::SecretNeedle() : m_size(kPages * kPageSize), m_filled(kPageSize) {
    m_page = static_cast<char*>(
        mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // Distinctive and typeable: letters and digits from a fixed recipe.
    static const char kAlphabet[] = "QxZv7Kp2Wm9Rt4Yb";
    for (std::size_t i = 0; i < kLength; ++i) {
        // Steps of 7 through 16 characters: places 3, 10, 1, 8 and so on, with no repeat until the
        // seventeenth.
        m_page[i] = kAlphabet[(i * 7 + 3) % 16];
    }
    m_page[kLength] = '\0';
    auto* wide = reinterpret_cast<wchar_t*>(m_page + kWideOffset);
    for (std::size_t i = 0; i < kTail; ++i) {
        wide[i] = static_cast<wchar_t>(m_page[kLength - kTail + i]);
    }
}

SecretNeedle::~SecretNeedle() {
    munmap(m_page, m_size);
}

std::string_view SecretNeedle::WideTail() const {
    return {m_page + kWideOffset, kTail * sizeof(wchar_t)};
}

std::string_view SecretNeedle::HoldFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char* const start = m_page + m_filled;
    std::size_t length = 0;
    ssize_t got = -1;
    while (m_filled + length < m_size &&
           (got = read(fd, start + length, m_size - m_filled - length)) > 0) {
        length += static_cast<std::size_t>(got);
    }
    char probe = 0;
    // Either read() gave 0 at the file's end, or the pages are full and the one-byte probe finds
    // nothing more, so a file that just fits is kept. With no room at all the loop never runs and
    // got stays -1.
    const bool whole = got == 0 || (got > 0 && read(fd, &probe, 1) == 0);
    close(fd);
    if (!whole) {
        explicit_bzero(start, length);
        return {};
    }
    m_filled += length;
    return {start, length};
}

bool SecretNeedle::Holds(unsigned long address) const {
    const auto start = reinterpret_cast<unsigned long>(m_page);
    return address >= start && address < start + m_size;
}

Copies ScanMemory(std::string_view pattern, const SecretNeedle& needle) {
    // Windows overlap by the pattern's length less one, so a copy across
    // two of them is found once.
    constexpr unsigned long kWindow = 4 << 20;
    Copies copies;
    std::ifstream maps("/proc/self/maps");
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kWindow + pattern.size());
    std::string line;
    while (mem >= 0 && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        const unsigned long start = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
        const unsigned long end = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
        if (perms[0] != 'r' || needle.Holds(start) || path == "[vvar]" || path == "[vsyscall]") {
            continue;
        }
        const std::string kind = path.empty() ? "anon" : path;
        for (unsigned long at = start; at < end; at += kWindow) {
            // With a 20-byte pattern, a window takes in 19 bytes of the next: a copy starting at
            // the last byte before the border is whole in the first, one starting at the border
            // only in the second.
            const std::size_t want =
                std::min<unsigned long>(kWindow + pattern.size() - 1, end - at);
            const ssize_t got = pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0) {
                break;
            }
            const std::string_view window(buffer.data(), static_cast<std::size_t>(got));
            for (std::size_t found = window.find(pattern); found != std::string_view::npos;
                 found = window.find(pattern, found + 1)) {
                ++copies[kind];
            }
        }
    }
    if (mem >= 0) {
        close(mem);
    }
    // The window held what it read: a later scan must not find it here.
    explicit_bzero(buffer.data(), buffer.size());
    return copies;
}

int Total(const Copies& copies) {
    int total = 0;
    for (const auto& [kind, count] : copies) {
        total += count;
    }
    return total;
}

std::string Describe(const Copies& copies) {
    std::ostringstream out;
    for (const auto& [kind, count] : copies) {
        // Each entry opens with a space, as in " [heap]: 2 anon: 1", ready to follow other text;
        // no copies give an empty string.
        out << " " << kind << ": " << count;
    }
    return out.str();
}

std::string WhyLeftoversCannotBeSeen() {
#if defined(__SANITIZE_ADDRESS__)
    return "the sanitizer's allocator holds freed blocks back unwiped";
#else
    // The loader reads the variable when the program starts, so setting it from within a test
    // comes too late to change the binding.
    if (std::getenv("LD_BIND_NOW") == nullptr) {
        return "needs LD_BIND_NOW=1, as ctest runs it: lazy binding spills registers onto the "
               "stack";
    }
    return std::string();
#endif
}

}  // namespace testsupport

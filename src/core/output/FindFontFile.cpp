#include "core/output/FindFontFile.h"

#include <boost/filesystem.hpp>

#include "core/output/FontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/util/Printable.h"

namespace fs = boost::filesystem;

std::string FindFontFile(const std::string& name) {
    const std::string directory = ExecutableDirectory();
    return directory.empty() ? std::string() : FindFontFileIn(directory, name);
}

std::string FindFontFileIn(const std::string& directory, const std::string& name) {
    // The empty suffix comes first, so a name that already carries its extension is matched as it
    // stands.
    static const char* const kSuffixes[] = {"", ".ttf", ".otf", ".TTF", ".OTF"};
    try {
        const fs::path dir(directory);
        if (!fs::is_directory(dir)) {
            return std::string();
        }
        for (const char* suffix : kSuffixes) {
            const fs::path candidate = dir / (name + suffix);
            // Only existence is tested here, and the first hit ends the search even if a later
            // suffix would name a better file.
            if (fs::exists(candidate)) {
                return candidate.string();
            }
        }
    } catch (const fs::filesystem_error&) {
        // An unreadable directory ends the search like a missing font.
    }
    return std::string();
}

Result<std::string> FindCaptionFont() {
    std::string path = FindFontFile(OutputDefaults::kCaptionFont);
    if (path.empty()) {
        return Result<std::string>::Failure(std::string("Caption font not found: ") +
                                            OutputDefaults::kCaptionFont +
                                            "; the caption is left out");
    }
    const Status usable = CheckFontFile(path);
    if (!usable) {
        return Result<std::string>::Failure("Caption font unusable: " + Printable(path) + " (" +
                                            usable.Reason() + "); the caption is left out");
    }
    return path;
}

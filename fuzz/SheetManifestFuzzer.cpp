// The label sheet's manifest reader with any text. A manifest it accepts
// must hold together (lines in order, names unique and trimmed, no empty
// field) and read back the same when written out again as quoted CSV; one
// it refuses must say why, naming a line that exists.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/sheet/SheetManifest.h"
#include "core/util/Printable.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool Trimmed(const std::string& s) {
    return !s.empty() && s.front() != ' ' && s.front() != '\t' && s.back() != ' ' &&
           s.back() != '\t';
}

std::string Quoted(const std::string& field) {
    std::string out = "\"";
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

/// The devices as a manifest: every field quoted, an empty password for
/// one to be generated.
std::string Written(const std::vector<ManifestDevice>& devices) {
    std::string text = "name,certificate,password\n";
    for (const ManifestDevice& device : devices) {
        text += Quoted(device.name) + "," + Quoted(device.certificate) + ",";
        if (device.password) {
            text += Quoted(*device.password);
        }
        text += "\n";
    }
    return text;
}

/// "line N: ..." names a line of the text, counted as the reader counts them.
void CheckReason(const std::string& reason, std::size_t lines) {
    FUZZ_CHECK(!reason.empty());
    // One line, the manifest's bytes in it escaped.
    FUZZ_CHECK(reason.find('\n') == std::string::npos && PrintableMessage(reason) == reason);
    if (reason.rfind("line ", 0) != 0) {
        return;
    }
    std::size_t i = 5;
    std::size_t line = 0;
    while (i < reason.size() && reason[i] >= '0' && reason[i] <= '9' && line <= lines) {
        line = line * 10 + static_cast<std::size_t>(reason[i] - '0');
        ++i;
    }
    FUZZ_CHECK(i > 5 && i < reason.size() && reason[i] == ':');
    FUZZ_CHECK(line >= 1 && line <= lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }

    const Result<std::vector<ManifestDevice>> parsed = SheetManifest::Parse(text);
    if (!parsed) {
        CheckReason(parsed.Reason(), lines);
        return 0;
    }
    const std::vector<ManifestDevice>& devices = parsed.Value();
    FUZZ_CHECK(!devices.empty());
    std::set<std::string> names;
    int previous = 0;
    for (const ManifestDevice& device : devices) {
        FUZZ_CHECK(device.line > previous && static_cast<std::size_t>(device.line) <= lines);
        previous = device.line;
        // A quoted field keeps what its quotes hold; every other is trimmed.
        FUZZ_CHECK(text.find('"') != std::string::npos ||
                   (Trimmed(device.name) && Trimmed(device.certificate)));
        // A field never runs past its line.
        FUZZ_CHECK(device.name.find('\n') == std::string::npos);
        FUZZ_CHECK(device.certificate.find('\n') == std::string::npos);
        FUZZ_CHECK(!device.password ||
                   (!device.password->empty() && device.password->find('\n') == std::string::npos));
        FUZZ_CHECK(names.insert(device.name).second);
    }

    const Result<std::vector<ManifestDevice>> again = SheetManifest::Parse(Written(devices));
    FUZZ_CHECK(again && again.Value().size() == devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const ManifestDevice& was = devices[i];
        const ManifestDevice& is = again.Value()[i];
        FUZZ_CHECK(is.line == static_cast<int>(i) + 2);
        FUZZ_CHECK(is.name == was.name && is.certificate == was.certificate);
        FUZZ_CHECK(is.password == was.password);
    }
    return 0;
}

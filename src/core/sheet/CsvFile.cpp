/*
 * Loads a bounded file into memory and cuts text into numbered lines and comma-separated fields.
 * ForEachLine walks text its caller supplies, runs SplitFields on each line that is not blank and
 * hands the fields to a callback; the first failure from either ends the walk and is returned.
 * Working buffers are paired with a ScopedWipe declared right after them, so the wipe runs while
 * the buffer still exists.
 */
#include "core/sheet/CsvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/util/Descriptor.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

std::string At(int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks inside stay: " a b " gives "a b". The early return matters because substr throws when it
// starts at npos.
std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// A field may be a password: each is built in one buffer and copied out at
// its exact size, so no outgrown buffer is freed with part of it.
Status CsvFile::SplitFields(const std::string& line, int number, std::vector<std::string>& fields) {
    fields.clear();
    // Commas plus one is the most fields a line can hold, so push_back never reallocates. A quoted
    // comma only overcounts: a,"b,c" reserves three and fills two.
    fields.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1);
    std::string field;
    const ScopedWipe<std::string> wipeField(field);
    // No field is longer than its line, so appending stays within this buffer.
    field.reserve(line.size());
    bool quoted = false;
    bool wasQuoted = false;
    const auto finish = [&]() {
        // A quoted field keeps its blanks, an unquoted one loses those at its ends.
        fields.push_back(wasQuoted ? field : Trimmed(field));
        field.clear();
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                // A doubled quote inside quotes stands for one: "a""b" reads as a"b.
                field += '"';
                ++i;
            } else {
                quoted = false;
                wasQuoted = true;
            }
        } else if (c == ',') {
            finish();
        } else if (c == '"' && !wasQuoted && std::all_of(field.begin(), field.end(), IsBlank)) {
            // Blanks before an opening quote are dropped. A quote after other text opens nothing
            // and is kept as a character, as in 5" disk.
            field.clear();
            quoted = true;
        } else if (wasQuoted && !IsBlank(c)) {
            return Status::Failure(At(number, "text after a closing quote in field " +
                                                  std::to_string(fields.size() + 1)));
        } else if (!wasQuoted) {
            field += c;
        }
    }
    if (quoted) {
        // A field over several lines would put a line break into a caption.
        return Status::Failure(At(number, "a quote is not closed"));
    }
    // The last field has no comma after it, so "a," gives two fields, the second empty.
    finish();
    return Status::Ok();
}

Status CsvFile::ForEachLine(
    const std::string& text, std::size_t from,
    const std::function<Status(int number, const std::vector<std::string>& fields)>& take) {
    // Numbers count from `from`, not from the start of the text.
    int number = 0;
    for (std::size_t start = from; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        const ScopedWipe<std::string> wipeLine(line);
        start = end + 1;
        // Counted before blank lines are skipped, so reported numbers match the text.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        std::vector<std::string> fields;
        const ScopedWipe<std::vector<std::string>> wipeFields(fields);
        const Status split = SplitFields(line, number, fields);
        if (!split) {
            return split;
        }
        // The fields are wiped when this pass ends, so the callback must copy what it wants to
        // keep.
        const Status taken = take(number, fields);
        if (!taken) {
            return taken;
        }
    }
    return Status::Ok();
}

// `mode` must not be null; it is set only on success, to the whole st_mode, file type bits
// included.
Result<std::string> CsvFile::Read(const std::string& path, std::size_t maxSize,
                                  const std::string& what, unsigned* mode, bool pipeToo) {
    const std::string shown = Printable(path);
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        return Result<std::string>::Failure("cannot read '" + shown + "': " + std::strerror(errno));
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
    if (::fstat(fd.Get(), &st) != 0) {
        return Result<std::string>::Failure("cannot read '" + shown + "': " + std::strerror(errno));
    }
    const bool pipe = pipeToo && S_ISFIFO(st.st_mode);
    if (!S_ISREG(st.st_mode) && !pipe) {
        return Result<std::string>::Failure("cannot read '" + shown + "': not a regular file");
    }
    // Opened without blocking so a FIFO cannot hang the open; a pipe is then read waiting.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (pipe && (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        return Result<std::string>::Failure("cannot read '" + shown + "': " + std::strerror(errno));
    }
    // Turns away an oversized regular file before reading; a pipe's size is not known here, so the
    // check in the loop bounds it.
    if (static_cast<std::size_t>(st.st_size) > maxSize) {
        return Result<std::string>::Failure("'" + shown + "' is too large for a " + what);
    }
    // Read straight into a buffer of the file's size; should the file grow
    // meanwhile, the outgrown buffer is wiped before it goes.
    std::string text;
    // Wiped on every failure; handed out whole, by move, on success.
    const ScopedWipe<std::string> wipeText(text);
    // The extra byte leaves room for the read that reports the end: a 100-byte file fills 100 of
    // at least 101, and the next read returns 0 without growing the buffer.
    text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        // With no spare room the read below would ask for 0 bytes, and its result would pass for
        // the end of the file.
        if (text.size() == text.capacity()) {
            std::string larger;
            larger.reserve(2 * text.capacity());
            larger.append(text);
            SecureWipe(text);
            text.swap(larger);
        }
        const std::size_t had = text.size();
        // Lends all the spare capacity to read; the resize after it cuts the text back to the
        // bytes that arrived.
        text.resize(text.capacity());
        const ssize_t n = ::read(fd.Get(), &text[had], text.size() - had);
        // Saved at once, since later calls may change errno.
        const int error = errno;
        // A failed read returns -1, which unclamped would cut a byte off the text already read.
        text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && error == EINTR) {
            continue;
        }
        if (n < 0) {
            return Result<std::string>::Failure("cannot read '" + shown +
                                                "': " + std::strerror(error));
        }
        if (n == 0) {
            break;
        }
        // Checked after each read, so it also catches a file that grew after fstat.
        if (text.size() > maxSize) {
            return Result<std::string>::Failure("'" + shown + "' is too large for a " + what);
        }
    }
    *mode = static_cast<unsigned>(st.st_mode);
    // The swap leaves wipeText an empty string to wipe instead of the result.
    std::string whole;
    whole.swap(text);
    return whole;
}

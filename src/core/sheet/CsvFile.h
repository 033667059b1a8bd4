#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// What the sheet's CSV files (the manifest, the record) share: how a line
/// splits into fields and how a file is read, both ready to hold passwords.
namespace CsvFile {

/// Splits line `number` into `fields`, RFC 4180 style: an unquoted field
/// loses the spaces and tabs around it, a quoted one keeps what its quotes
/// hold; blanks around the quotes are dropped. Reasons name the line.
Status SplitFields(const std::string& line, int number, std::vector<std::string>& fields);

/// Hands each line of `text` from byte `from` on that is not blank to `take`,
/// with its number and fields (a CR before the newline dropped); the line and
/// its fields are wiped after. Stops at the first failure, of a split or of
/// `take`, and returns it.
Status ForEachLine(
    const std::string& text, std::size_t from,
    const std::function<Status(int number, const std::vector<std::string>& fields)>& take);

/// The whole regular file at `path`, at most `maxSize` bytes, never left
/// behind in a buffer that grew; `mode` gets its mode. With `pipeToo` a pipe
/// is read to its end as well. Reasons: "cannot read '<path>': <why>",
/// "'<path>' is too large for a <what>".
Result<std::string> Read(const std::string& path, std::size_t maxSize, const std::string& what,
                         unsigned* mode, bool pipeToo = false);

}  // namespace CsvFile

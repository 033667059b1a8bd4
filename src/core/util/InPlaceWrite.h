#pragma once

#include <cstddef>
#include <string>

#include "core/util/AtomicFile.h"
#include "core/util/Result.h"

/// Devices and pipes cannot be replaced by a rename (that would put a plain
/// file where /dev/null was): they are written in place, opened as `>`
/// opens them. `pipe` says what was found there when the write was staged;
/// a pipe no program reads is "no program reads this pipe", and one whose
/// reader stops for a second while `wait` is kNever ends the write.
Status WriteInPlace(const std::string& path, bool pipe, AtomicFile::Wait wait, const void* data,
                    std::size_t length);

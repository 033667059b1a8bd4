#pragma once

/// How hard the writer compresses: the pixels are the same either way.
enum class PngCompression {
    /// Stored blocks: the cheapest to write and to read back, for the image
    /// that is made and decoded again on every keystroke.
    Speed,
    /// Run-length deflate over Up-filtered rows: a small file for a little
    /// more time, for images that are kept.
    Size,
};

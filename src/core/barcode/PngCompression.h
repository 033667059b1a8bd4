#pragma once

/// How hard the writer compresses: the pixels are the same either way.
enum class PngCompression {
    /// Stored blocks: the cheapest to write and to read back, for the image
    /// that is made and decoded again on every keystroke.
    Speed,
    /// libdeflate's default level over unfiltered rows: a small file for
    /// more time, for images that are kept.
    Size,
};

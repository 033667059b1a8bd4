#pragma once

#include <png.h>

// libpng's own handlers print to standard error; a building block stays quiet
// and reports through its result. An error returns to the caller's setjmp.
inline void PngSilentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
inline void PngSilentWarning(png_structp, png_const_charp) {}

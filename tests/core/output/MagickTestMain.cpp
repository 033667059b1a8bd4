// Test entry point for the ImageMagick-based output pieces: the library is
// initialised once, as the programs do at start-up.

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <gtest/gtest.h>

#include "core/output/KeepMagickInMemory.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Magick::InitializeMagick(*argv);
    KeepMagickInMemory();
    const int result = RUN_ALL_TESTS();
    Magick::TerminateMagick();
    return result;
}

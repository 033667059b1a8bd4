#include "core/output/KeepMagickInMemory.h"

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

void KeepMagickInMemory() {
    // The disk limit covers memory-mapped caches too: ImageMagick maps a
    // file only after the disk resource granted it.
    Magick::ResourceLimits::disk(0);
}

MagickSession::MagickSession() {
    Magick::InitializeMagick(nullptr);
    KeepMagickInMemory();
}

MagickSession::~MagickSession() {
    Magick::TerminateMagick();
}

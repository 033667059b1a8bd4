#pragma once

#include <cstddef>

/// One artwork file compiled into the program: the bytes of a PNG file
/// from src/gui/resources, under its file name.
struct EmbeddedArtwork {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

/// Returns the artwork file of that name ("tool-export.png"), or nullptr.
const EmbeddedArtwork* FindEmbeddedArtwork(const char* name);

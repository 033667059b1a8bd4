#include "gui/resources/EmbeddedArtwork.h"

#include <cstring>

// Generated from the PNG files at build time (EmbedFiles.cmake).
extern const EmbeddedArtwork kEmbeddedArtwork[];
extern const std::size_t kEmbeddedArtworkCount;

const EmbeddedArtwork* FindEmbeddedArtwork(const char* name) {
    for (std::size_t i = 0; i < kEmbeddedArtworkCount; ++i) {
        if (std::strcmp(kEmbeddedArtwork[i].name, name) == 0) {
            return &kEmbeddedArtwork[i];
        }
    }
    return nullptr;
}

/*
 * Judges a font file in stages from cheap to costly: its kind by stat, its readability by opening
 * it and reading one byte, and its content by letting FreeType open it. The first stage that fails
 * supplies the reason, and the small owner types release whatever was acquired on every return.
 */
#include "core/output/FontFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/util/Translatable.h"

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

Status Failure(const char* reason) {
    return Status::Failure(reason);
}

}  // namespace

Status CheckFontFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Failure(Translatable("no such file"))
                                                   : Failure(Translatable("cannot be read"));
    }
    // Must come before the open: opening a named pipe for reading would block until a writer
    // appears.
    if (!S_ISREG(info.st_mode)) {
        return Failure(Translatable("not a regular file"));
    }
    // Opened once here, as the one who draws will open it: the permission
    // bits alone do not say it (root, access lists).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return Failure(Translatable("cannot be read"));
    }
    const FileCloser closer{fd};
    char byte = 0;
    // One byte is enough to tell an unreadable file from an empty one, which FreeType would merely
    // reject as no font.
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0) {
        return Failure(Translatable("cannot be read"));
    }
    if (got == 0) {
        return Failure(Translatable("empty file"));
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return Failure(Translatable("cannot be read"));
    }
    // Declared before the face's owner so that it is destroyed after it: FT_Done_FreeType also
    // frees the library's faces, and the face must not be released a second time.
    const LibraryPtr ownLibrary(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        return Failure(Translatable("not a font file"));
    }
    const FacePtr ownFace(face);
    return Status::Ok();
}

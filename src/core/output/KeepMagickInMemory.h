#pragma once

/// Forbids ImageMagick to keep pixel caches in files: one spilled to the
/// temporary folder holds the barcode, outlives a killed process and scans
/// to the password. Beyond the memory limit a composition then fails instead
/// (CaptionedImage refuses such sizes first). Call once after
/// Magick::InitializeMagick, wherever that is called.
void KeepMagickInMemory();

/// ImageMagick initialised, its caches kept in memory, for as long as the
/// object lives: the command-line tool's one job.
class MagickSession {
public:
    MagickSession();
    ~MagickSession();
    MagickSession(const MagickSession&) = delete;
    MagickSession& operator=(const MagickSession&) = delete;
};

#pragma once

/// How the barcode leaves the program unless told otherwise: the window's
/// display, copy and export, the printout's caption font, and quorell-cli's
/// png command, which promises to write what the window's export writes.
namespace OutputDefaults {

/// Pixels per module.
constexpr int kModuleSize = 8;
/// Quiet zone around the symbol, in modules.
constexpr int kMargin = 4;
/// Resolution recorded in the PNG, pixels per inch.
constexpr int kDpi = 300;
/// Caption size in points; ImageMagick draws text at 72 dpi, so also pixels.
constexpr double kCaptionPointSize = 18;
/// The caption font's file name beside the executable, without ".otf".
constexpr const char* kCaptionFont = "inconsolata";

}  // namespace OutputDefaults

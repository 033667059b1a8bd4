#pragma once

/// The maker's web site: the about box's link and "Open Kestrovane Website".
/// A reserved .example name until the real address is settled.
inline constexpr const char* kMakerWebSite = "https://www.kestrovane.example/quorell";

/// The copyright notice of the status bar and the about box.
inline constexpr const char* kCopyrightNotice = "Copyright \u00A9 2026 Kestrovane, Inc.";

#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

/// The tool bar's pictures, 48 x 48 with alpha.
enum ToolPicture {
    TOOL_PICTURE_EXPORT = 0,
    TOOL_PICTURE_PRINT = 1,
    TOOL_PICTURE_GENERATE_PASSWORD = 2,
};

/// Returns the tool picture of that index, or an empty bitmap for any other.
wxBitmap GetToolBitmap(int index);
/// The tool picture at 48, 72 and 96 pixels, so scaled displays draw it
/// sharp; empty for any other index.
wxBitmapBundle GetToolBundle(int index);

/// The application icon at every size it is drawn in (16 to 256 pixels).
wxIconBundle GetAppIcons();

/// The application icon at one of its sizes; not OK for any other size.
wxIcon GetAppIcon(int size);

#pragma once

class wxString;
class wxWindow;

/// What screen readers are told about a window, through the toolkit's
/// accessibility objects: each replaces what the toolkit would say.
void NameForScreenReaders(wxWindow* window, const wxString& name);
void DescribeForScreenReaders(wxWindow* window, const wxString& description);
/// Presents a window drawn by hand (a picture) as an image.
void ShowAsImageToScreenReaders(wxWindow* window);
/// Presents a top-level window as a dialog, not a frame.
void ShowAsDialogToScreenReaders(wxWindow* window);
/// Marks a window whose text changes are to be spoken as they happen (a
/// polite live region), as a status is; false when the toolkit's object for
/// it cannot carry the mark.
bool AnnounceChangesToScreenReaders(wxWindow* window);

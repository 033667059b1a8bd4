#pragma once

#include <string>

#include <wx/string.h>

#include "gui/text/SecretText.h"

class wxTextCtrl;

/// The field's text as UTF-8, read from the toolkit's own buffer where it
/// can be, so no wide copy is made; the caller wipes the result.
std::string SecretFieldUtf8(const wxTextCtrl* field);

/// Keeps the field's selected text off the PRIMARY selection, which any
/// program can read without the user pasting: other programs get an empty
/// text, also when they ask the moment the field takes PRIMARY. The
/// selection stays visible and Copy still works.
void KeepOutOfPrimarySelection(wxTextCtrl* field);

/// Limits the field to `limit` characters (none for 0). An insertion that
/// would pass the limit is cut at it, a paste as much as a typed key.
void SetTypingLimit(wxTextCtrl* field, int limit);

/// Sets the field's text whole, though it be longer than the typing limit
/// `limit` the field keeps (0: none), which still holds for what is typed.
void SetBeyondTypingLimit(wxTextCtrl* field, const wxString& text, int limit);

#pragma once

class wxSizer;
class wxWindow;

/// Adds the OK and Cancel buttons, in the platform's order with OK as the
/// default, as a row of `top`.
void AddOkCancelRow(wxWindow* parent, wxSizer* top, int border);

/// Ends a layout function: optionally sets `top` on `parent` and fits the
/// parent to it. Returns `top`.
wxSizer* FinishLayout(wxWindow* parent, wxSizer* top, bool callFit, bool setSizer);

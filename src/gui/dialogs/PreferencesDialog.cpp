/*
 * Shows the stored preferences in one dialog and writes the changed ones back on OK. The
 * constructor builds the controls, fills them from the settings, disables the locked ones and
 * takes a snapshot through Shown; OnOK takes a second snapshot and writes the fields that differ.
 * In between, the controls themselves hold the values, and the handlers only refresh what depends
 * on them: the label texts and which class boxes are enabled.
 */
#include "gui/dialogs/PreferencesDialog.h"

#include <algorithm>
#include <utility>

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/passgen/PasswordGenerator.h"
#include "core/settings/Setting.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "gui/dialogs/SizeUnits.h"
#include "gui/store/ConfigSettingsSink.h"
#include "gui/store/SettingsStore.h"
#include "gui/store/StoredSettings.h"
#include "gui/widgets/ScreenReader.h"

wxBEGIN_EVENT_TABLE(PreferencesDialog, wxDialog)
    EVT_BUTTON(wxID_OK, PreferencesDialog::OnOK)
    EVT_SLIDER(ID_PRINT_SIZE_SLIDER, PreferencesDialog::OnPrintSettingChanged)
    // Spin events are command events, so one handler serves all three controls.
    EVT_COMMAND(ID_MARGIN_DOTS, wxEVT_SPINCTRL, PreferencesDialog::OnPrintSettingChanged)
    EVT_COMMAND(ID_PIXELS_PER_DOT, wxEVT_SPINCTRL, PreferencesDialog::OnPrintSettingChanged)
    EVT_CHECKBOX(ID_USE_UPPERCASE, PreferencesDialog::OnCharacterClassClicked)
    EVT_CHECKBOX(ID_USE_LOWERCASE, PreferencesDialog::OnCharacterClassClicked)
    EVT_CHECKBOX(ID_USE_NUMBERS, PreferencesDialog::OnCharacterClassClicked)
    EVT_CHECKBOX(ID_USE_PUNCTUATION, PreferencesDialog::OnCharacterClassClicked)
wxEND_EVENT_TABLE()

template <typename Control>
Control* PreferencesDialog::Find(int id) const {
    // FindWindow also searches nested children, which matters because the layout puts the controls
    // inside static boxes. wxStaticCast checks the type in debug builds only, so Control must
    // match what the layout created under this id.
    return wxStaticCast(FindWindow(id), Control);
}

PreferencesDialog::PreferencesDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxDialogNameStr) {
    // Has to come first: the lookups below need the controls, and UpdateLabels needs the sizer
    // that the second true sets on the dialog.
    PreferencesDialogLayout(this, true, true);
    ShowAsDialogToScreenReaders(this);
    // Each spin box sits inside a sentence; it is named by the whole of it.
    NameForScreenReaders(FindWindow(ID_PIXELS_PER_DOT),
                         _("Printer pixels per barcode dot in the printed barcode"));
    NameForScreenReaders(FindWindow(ID_MARGIN_DOTS),
                         _("Margin around the printed barcode, in barcode dots"));
    NameForScreenReaders(FindWindow(ID_CLEAR_CLIPBOARD_SECONDS),
                         _("Seconds after which the clipboard is cleared"));

    m_config = wxConfigBase::Get(true);

    // The formats come from the labels, so they are the translated ones.
    m_sizeLabelFormat = SizesInMillimetres() ? _("%0.1f mm by %0.1f mm")
                                             : Find<wxStaticText>(ID_PRINT_SIZE_LABEL)->GetLabel();
    // Both formats are taken before the first UpdateLabels, which overwrites the label texts and
    // with them the placeholders.
    m_dotLabelFormat = Find<wxStaticText>(ID_DOT_LABEL)->GetLabel();

    // Each value as printing, the generator and the clipboard use it, so a
    // hand-edited one shows as what it does.
    const StoredSettings settings(m_config);
    // Setting these controls from code sends no slider, spin or checkbox event, so the class rule
    // and the labels need the explicit calls further down.
    Find<wxSlider>(ID_PRINT_SIZE_SLIDER)->SetValue(settings.PrintSize());
    Find<wxSpinCtrl>(ID_PIXELS_PER_DOT)->SetValue(settings.PrintPixelsPerBarcodeDot());
    Find<wxSpinCtrl>(ID_MARGIN_DOTS)->SetValue(settings.PrintBarcodeMarginDots());
    const PasswordCharacters characters = settings.GeneratorCharacters();
    Find<wxCheckBox>(ID_USE_LOWERCASE)->SetValue(characters.useLowercase);
    Find<wxCheckBox>(ID_USE_UPPERCASE)->SetValue(characters.useUppercase);
    Find<wxCheckBox>(ID_USE_NUMBERS)->SetValue(characters.useNumbers);
    Find<wxCheckBox>(ID_USE_PUNCTUATION)->SetValue(characters.usePunctuation);
    Find<wxTextCtrl>(ID_EXCLUDED_CHARACTERS)->ChangeValue(wxString::FromUTF8(characters.excluded));
    Find<wxSpinCtrl>(ID_CLEAR_CLIPBOARD_SECONDS)->SetValue(settings.ClearClipboardSeconds());

    // The locked list has to be filled before the class rule runs: with two boxes ticked, that
    // rule enables every class box not on the list.
    ShowLockedSettings();
    ApplyCharacterClassRule();
    UpdateLabels();
    // Taken from the controls and not from the settings, so that OnOK compares like with like: a
    // value the control itself adjusted does not count as a change by the user.
    m_loaded = Shown();
}

void PreferencesDialog::ShowLockedSettings() {
    // The cast gives null for a config object of another type; nothing is then shown as locked.
    const auto* store = dynamic_cast<const SettingsStore*>(m_config);
    if (store == nullptr) {
        return;
    }
    namespace S = Setting;
    // The pixel count is absent because the layout disables that control for everyone.
    const std::pair<int, const char*> controls[] = {
        {ID_PRINT_SIZE_SLIDER, S::kPrintSize.key},
        {ID_MARGIN_DOTS, S::kPrintBarcodeMarginDots.key},
        {ID_USE_UPPERCASE, S::kUseUppercase.key},
        {ID_USE_LOWERCASE, S::kUseLowercase.key},
        {ID_USE_NUMBERS, S::kUseNumbers.key},
        {ID_USE_PUNCTUATION, S::kUsePunctuation.key},
        {ID_EXCLUDED_CHARACTERS, S::kCharactersExcludedFromPasswordGeneration.key},
        {ID_CLEAR_CLIPBOARD_SECONDS, S::kClearClipboardSeconds.key}};
    for (const auto& [id, key] : controls) {
        if (store->IsLocked(key)) {
            m_locked.push_back(id);
            wxWindow* control = FindWindow(id);
            control->Disable();
            // Also what screen readers give as its description.
            control->SetToolTip(
                wxString::Format(_("Locked for every user by %s: it cannot be changed here."),
                                 store->GetSystemFile()));
        }
    }
}

// A new field needs a line here as well as one in OnOK: without this one it would keep its default
// in both snapshots and never count as changed.
PreferencesDialog::Values PreferencesDialog::Shown() const {
    Values v;
    v.printSize = Find<wxSlider>(ID_PRINT_SIZE_SLIDER)->GetValue();
    v.pixelsPerDot = Find<wxSpinCtrl>(ID_PIXELS_PER_DOT)->GetValue();
    v.marginDots = Find<wxSpinCtrl>(ID_MARGIN_DOTS)->GetValue();
    v.clearSeconds = Find<wxSpinCtrl>(ID_CLEAR_CLIPBOARD_SECONDS)->GetValue();
    v.lowercase = Find<wxCheckBox>(ID_USE_LOWERCASE)->GetValue();
    v.uppercase = Find<wxCheckBox>(ID_USE_UPPERCASE)->GetValue();
    v.numbers = Find<wxCheckBox>(ID_USE_NUMBERS)->GetValue();
    v.punctuation = Find<wxCheckBox>(ID_USE_PUNCTUATION)->GetValue();
    v.excluded = Find<wxTextCtrl>(ID_EXCLUDED_CHARACTERS)->GetValue();
    return v;
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::UpdateLabels() {
    // The slider counts tenths of an inch, and the same side fills both places: 30 reads as 3.0 by
    // 3.0 inches, or 76.2 by 76.2 mm.
    const double side = ShownSize(Find<wxSlider>(ID_PRINT_SIZE_SLIDER)->GetValue());
    Find<wxStaticText>(ID_PRINT_SIZE_LABEL)
        ->SetLabel(wxString::Format(m_sizeLabelFormat, side, side));
    const int pixels = Find<wxSpinCtrl>(ID_PIXELS_PER_DOT)->GetValue();
    // The word completes the translated label, so it is translated too.
    Find<wxStaticText>(ID_DOT_LABEL)
        ->SetLabel(wxString::Format(m_dotLabelFormat, wxPLURAL("pixel", "pixels", pixels)));

    // The labels change width; grow the dialog rather than clip them.
    wxSizer* sizer = GetSizer();
    // SetSizeHints resizes the dialog to its minimum, so it is kept for the case where the text no
    // longer fits the width; otherwise Layout rearranges the controls within the present size.
    if (sizer->GetMinSize().x > GetClientSize().x) {
        sizer->SetSizeHints(this);
    } else {
        Layout();
    }
}

void PreferencesDialog::ApplyCharacterClassRule() {
    wxCheckBox* const examined[] = {
        Find<wxCheckBox>(ID_USE_NUMBERS), Find<wxCheckBox>(ID_USE_PUNCTUATION),
        Find<wxCheckBox>(ID_USE_LOWERCASE), Find<wxCheckBox>(ID_USE_UPPERCASE)};
    int ticked = 0;
    wxCheckBox* lastTicked = nullptr;
    for (wxCheckBox* box : examined) {
        if (box->GetValue()) {
            ++ticked;
            lastTicked = box;
        }
    }
    // With numbers and lowercase ticked, unticking numbers leaves a count of 1 and disables
    // lowercase; ticking another box makes it 2 and enables all but the locked ones. With none
    // ticked, neither branch runs and the boxes keep their state.
    if (ticked >= 2) {
        for (int id : {ID_USE_UPPERCASE, ID_USE_LOWERCASE, ID_USE_PUNCTUATION, ID_USE_NUMBERS}) {
            Find<wxCheckBox>(id)->Enable(std::find(m_locked.begin(), m_locked.end(), id) ==
                                         m_locked.end());
        }
    } else if (ticked == 1) {
        // A disabled box cannot be unticked, so one class always stays on.
        lastTicked->Disable();
    }
}

void PreferencesDialog::OnPrintSettingChanged(wxCommandEvent&) {
    UpdateLabels();
}

void PreferencesDialog::OnCharacterClassClicked(wxCommandEvent&) {
    ApplyCharacterClassRule();
}

void PreferencesDialog::OnOK(wxCommandEvent& event) {
    // The generator decides what its pool holds; a choice that leaves it
    // empty would only fail later, at Ctrl-G. The list goes over as UTF-8,
    // as the generate command hands it on.
    PasswordCharacters characters;
    characters.useUppercase = Find<wxCheckBox>(ID_USE_UPPERCASE)->GetValue();
    characters.useLowercase = Find<wxCheckBox>(ID_USE_LOWERCASE)->GetValue();
    characters.useNumbers = Find<wxCheckBox>(ID_USE_NUMBERS)->GetValue();
    characters.usePunctuation = Find<wxCheckBox>(ID_USE_PUNCTUATION)->GetValue();
    wxTextCtrl* excluded = Find<wxTextCtrl>(ID_EXCLUDED_CHARACTERS);
    characters.excluded = excluded->GetValue().utf8_string();
    if (characters.Pool().empty()) {
        wxLogError(
            _("No characters are left to generate from: every character of the chosen "
              "kinds is excluded."));
        excluded->SetFocus();
        // Returning without Skip keeps the event from wxDialog, so the dialog stays open with
        // nothing written.
        return;
    }

    // Only what the user changed: another window may have stored the rest
    // since this dialog read it.
    namespace S = Setting;
    const Values now = Shown();
    ConfigSettingsSink settings(m_config);
    // Generic because the settings hold numbers, flags and text. A size moved from 20 to 25 is
    // written; one moved away and back to 20 is not. A locked control cannot be changed by the
    // user, so its key is not written either.
    const auto store = [&settings](const auto& setting, const auto& was, const auto& is) {
        if (is != was) {
            settings.Write(setting, is);
        }
    };
    store(S::kPrintSize, m_loaded.printSize, now.printSize);
    store(S::kPrintPixelsPerBarcodeDot, m_loaded.pixelsPerDot, now.pixelsPerDot);
    store(S::kPrintBarcodeMarginDots, m_loaded.marginDots, now.marginDots);
    store(S::kUseLowercase, m_loaded.lowercase, now.lowercase);
    store(S::kUseUppercase, m_loaded.uppercase, now.uppercase);
    store(S::kUseNumbers, m_loaded.numbers, now.numbers);
    store(S::kUsePunctuation, m_loaded.punctuation, now.punctuation);
    store(S::kCharactersExcludedFromPasswordGeneration, m_loaded.excluded, now.excluded);
    store(S::kClearClipboardSeconds, m_loaded.clearSeconds, now.clearSeconds);
    m_config->Flush();
    // Hands OK on to wxDialog, whose own handler closes the dialog.
    event.Skip();
}

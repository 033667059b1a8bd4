// The window used from the keyboard as on any GTK desktop, driven with real
// key presses (xdotool) and read back through the clipboard (xclip).
#include <ostream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/SimulatedPrinting.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/TestNames.h"

using guitest::Click;
using guitest::GuiTest;
using guitest::PressKeys;
using guitest::ReadWithXclip;
using guitest::WaitFor;

namespace {

/// The real message box GTK shows, answered with keys pressed (xdotool) once
/// it has the focus; Cancel after ten seconds without it, so no test hangs.
struct KeysForMessageBox {
    std::string keys;
    std::string text, secondary;
    bool pressed = false;
    bool done = false;
    int left = 200;  // ticks of 50 ms
};

gboolean PressWhenShown(gpointer data) {
    KeysForMessageBox& press = *static_cast<KeysForMessageBox*>(data);
    GList* windows = gtk_window_list_toplevels();
    bool done = false;
    for (GList* w = windows; w != nullptr && !done; w = w->next) {
        if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            continue;
        }
        if (gtk_window_is_active(GTK_WINDOW(w->data))) {
            gchar* text = nullptr;
            gchar* secondary = nullptr;
            g_object_get(w->data, "text", &text, "secondary-text", &secondary, nullptr);
            press.text = text != nullptr ? text : "";
            press.secondary = secondary != nullptr ? secondary : "";
            g_free(text);
            g_free(secondary);
            // Pressed from outside while the box's own loop runs.
            const std::string command = "xdotool key --clearmodifiers " + press.keys;
            press.pressed = g_spawn_command_line_async(command.c_str(), nullptr);
            done = true;
        } else if (--press.left == 0) {
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            done = true;
        } else {
            // The test display has no window manager to give a new window
            // the focus, as a desktop does.
            gtk_window_present(GTK_WINDOW(w->data));
        }
    }
    g_list_free(windows);
    press.done = done;
    return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

class KeyboardTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (!testsupport::HaveProgram("xdotool") || !testsupport::HaveProgram("xclip")) {
            GTEST_SKIP() << "xdotool and xclip are needed";
        }
    }

    wxTextCtrl* Field(int id) { return wxStaticCast(m_frame->FindWindow(id), wxTextCtrl); }

    void Focus(wxWindow* window) {
        m_frame->Raise();  // the display's input focus comes with it
        window->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == window; }));
    }

    /// Opens the Edit menu with Alt+E and chooses the `downs`-th enabled item.
    void ChooseFromEditMenu(int downs) {
        std::string keys = "alt+e";
        for (int i = 0; i < downs; ++i) {
            keys += " Down";
        }
        PressKeys(keys + " Return");
    }
};

// ---------------------------------------------------------------------------
// Edit menu, chosen with the keyboard through the real menu.

TEST_F(KeyboardTest, EditMenuActsOnTheCaptionField) {
    OpenFrame();
    wxTextCtrl* caption = Field(ID_CAPTION);
    caption->SetValue("front door");
    Focus(caption);
    caption->SetSelection(6, 10);

    // Edit opens on Cut: with a selection in an editable field Cut, Copy,
    // Paste and Select All are the first four items, all enabled.
    ChooseFromEditMenu(1);  // Copy
    EXPECT_EQ(ReadWithXclip(m_dir, "-selection clipboard").out, "door");
    EXPECT_EQ(caption->GetValue(), "front door");

    ChooseFromEditMenu(3);  // Select All
    ASSERT_TRUE(WaitFor([&] { return caption->GetStringSelection() == "front door"; }));

    ChooseFromEditMenu(0);  // Cut
    ASSERT_TRUE(WaitFor([&] { return caption->GetValue().empty(); }));
    EXPECT_EQ(ReadWithXclip(m_dir, "-selection clipboard").out, "front door");

    const auto offer = guitest::OfferOnClipboardFromXclip(m_dir, "back gate");
    // An empty field offers neither Cut, Copy nor Select All: Paste comes first.
    ChooseFromEditMenu(0);
    EXPECT_TRUE(WaitFor([&] { return caption->GetValue() == "back gate"; })) << caption->GetValue();
}

struct EditStateCase {
    const char* name;
    int field;
    const char* text;
    bool selectAll;
    bool cut, copy, paste, selectAllItem;
};

void PrintTo(const EditStateCase& c, std::ostream* os) {
    *os << c.name;
}

class EditState : public KeyboardTest, public testing::WithParamInterface<EditStateCase> {};

TEST_P(EditState, FollowsTheFocusedField) {
    const EditStateCase& c = GetParam();
    OpenFrame();
    // Paste is offered only with text on the clipboard.
    guitest::PutTextOnClipboard("pasted");
    if (c.field == ID_CERTIFICATE_FILE) {
        Field(c.field)->ChangeValue(c.text);
    } else {
        Field(c.field)->SetValue(c.text);
    }
    Focus(Field(c.field));
    // GTK selects a field's text when it takes the focus.
    if (c.selectAll) {
        Field(c.field)->SelectAll();
    } else {
        Field(c.field)->SetInsertionPointEnd();
    }
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenuBar* menus = m_frame->GetMenuBar();
    EXPECT_EQ(menus->IsEnabled(wxID_CUT), c.cut);
    EXPECT_EQ(menus->IsEnabled(wxID_COPY), c.copy);
    EXPECT_EQ(menus->IsEnabled(wxID_PASTE), c.paste);
    EXPECT_EQ(menus->IsEnabled(wxID_SELECTALL), c.selectAllItem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditState,
    testing::Values(
        EditStateCase{"CaptionSelected", ID_CAPTION, "abc", true, true, true, true, true},
        EditStateCase{"CaptionNoSelection", ID_CAPTION, "abc", false, false, false, true, true},
        EditStateCase{"CaptionEmpty", ID_CAPTION, "", false, false, false, true, false},
        // The masked field never gives its text away.
        EditStateCase{"MaskedSelected", ID_MASKED_PASSWORD, "secret", true, false, false, true,
                      true},
        // Read-only: the path can be copied, not changed.
        EditStateCase{"CertificatePathSelected", ID_CERTIFICATE_FILE, "/tmp/device.pem", true,
                      false, true, false, true}),
    [](const testing::TestParamInfo<EditStateCase>& info) { return info.param.name; });

TEST_F(KeyboardTest, MaskedFieldRefusesCopyAndCutByKeysAndMenu) {
    OpenFrame();
    wxTextCtrl* masked = Field(ID_MASKED_PASSWORD);
    masked->SetValue("Pz9 masked secret");
    const auto offer = guitest::OfferOnClipboardFromXclip(m_dir, "untouched");
    Focus(masked);
    masked->SelectAll();
    PressKeys("ctrl+c ctrl+x");
    Command(wxID_COPY);
    Command(wxID_CUT);
    EXPECT_EQ(ReadWithXclip(m_dir, "-selection clipboard").out, "untouched");
    EXPECT_EQ(masked->GetValue(), "Pz9 masked secret");
}

// ---------------------------------------------------------------------------
// Pasting into the password fields: the masked one keeps what fits its limit.

struct PasteCase {
    const char* name;
    bool revealed;
    size_t before;  // characters already in the field, cursor at the end
    size_t pasted;
    size_t after;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << c.name;
}

class Paste : public KeyboardTest, public testing::WithParamInterface<PasteCase> {};

TEST_P(Paste, TakesWhatFitsTheField) {
    const PasteCase& c = GetParam();
    if (c.revealed) {
        wxConfigBase::Get()->Write(Setting::kPasswordRevealed.key, true);
    }
    OpenFrame();
    wxTextCtrl* field = Panel()->GetActivePasswordField();
    ASSERT_EQ(field->GetId(), c.revealed ? ID_REVEALED_PASSWORD : ID_MASKED_PASSWORD);
    const std::string before(c.before, 'b');
    std::string pasted;
    for (size_t i = 0; i < c.pasted; ++i) {
        pasted += static_cast<char>('A' + i % 26);
    }
    field->SetValue(before);
    const auto offer = guitest::OfferOnClipboardFromXclip(m_dir, pasted);
    Focus(field);
    field->SetInsertionPointEnd();
    PressKeys("ctrl+v");
    const std::string expected = (before + pasted).substr(0, c.after);
    EXPECT_TRUE(WaitFor([&] { return field->GetValue().utf8_string() == expected; }))
        << "length " << field->GetValue().length() << ", expected " << c.after;
    EXPECT_EQ(StatusText(), wxString::Format("Unencrypted Password: %d characters", int(c.after)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Paste,
    testing::Values(PasteCase{"MaskedShort", false, 0, 100, 100},
                    PasteCase{"MaskedLongIsCutAtTheLimit", false, 0, 3000, 2048},
                    PasteCase{"MaskedExactlyFills", false, 48, 2000, 2048},
                    PasteCase{"MaskedNearlyFullTakesTheStart", false, 2000, 100, 2048},
                    PasteCase{"RevealedHasNoLimit", true, 0, 3000, 3000}),
    [](const testing::TestParamInfo<PasteCase>& info) { return info.param.name; });

TEST_F(KeyboardTest, TypingCannotGrowALongerTextTheMaskedFieldWasGiven) {
    OpenFrame();
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    wxTextCtrl* revealed = Field(ID_REVEALED_PASSWORD);
    std::string pasted;
    for (size_t i = 0; i < 3000; ++i) {
        pasted += static_cast<char>('A' + i % 26);
    }
    const auto offer = guitest::OfferOnClipboardFromXclip(m_dir, pasted);
    Focus(revealed);
    PressKeys("ctrl+v");
    ASSERT_TRUE(WaitFor([&] { return revealed->GetValue().utf8_string() == pasted; }));

    // Hiding copies the longer text unchanged...
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    wxTextCtrl* masked = Field(ID_MASKED_PASSWORD);
    ASSERT_EQ(masked->GetValue().utf8_string(), pasted);
    // ...but typing into it still stops at the limit. The keys are taken in
    // order, so once the backspace has shortened the text, the letters
    // before it have been refused.
    Focus(masked);
    masked->SetInsertionPointEnd();
    PressKeys("a b c d BackSpace");
    const std::string shortened = pasted.substr(0, pasted.size() - 1);
    EXPECT_TRUE(WaitFor([&] { return masked->GetValue().utf8_string() == shortened; }))
        << "length " << masked->GetValue().length();
    EXPECT_EQ(StatusText(), "Unencrypted Password: 2999 characters");
}

// ---------------------------------------------------------------------------
// Mnemonics and Tab.

TEST_F(KeyboardTest, AltAndTheTitlesLetterOpensEachMenu) {
    OpenFrame();
    Focus(Field(ID_CAPTION));
    std::vector<wxString> opened;
    m_frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (event.GetMenu() != nullptr) {
            opened.push_back(event.GetMenu()->GetTitle());
            const wxMenuBar* bar = m_frame->GetMenuBar();
            for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
                if (bar->GetMenu(i) == event.GetMenu()) {
                    opened.back() = bar->GetMenuLabelText(i);
                }
            }
        }
        event.Skip();
    });
    for (const char* keys : {"alt+f", "alt+e", "alt+h"}) {
        PressKeys(keys);
        PressKeys("Escape");
    }
    EXPECT_EQ(opened, (std::vector<wxString>{"File", "Edit", "Help"}));
}

struct MnemonicCase {
    const char* keys;
    bool revealed;
    int focused;
};

void PrintTo(const MnemonicCase& c, std::ostream* os) {
    *os << c.keys << (c.revealed ? " revealed" : "");
}

class Mnemonic : public KeyboardTest, public testing::WithParamInterface<MnemonicCase> {};

TEST_P(Mnemonic, FocusesTheLabelledField) {
    const MnemonicCase& c = GetParam();
    OpenFrame();
    if (c.revealed) {
        Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    }
    Focus(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE));
    PressKeys(c.keys);
    EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_frame->FindWindow(c.focused); }))
        << "focus on " << (wxWindow::FindFocus() != nullptr ? wxWindow::FindFocus()->GetId() : -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mnemonic,
                         testing::Values(MnemonicCase{"alt+p", false, ID_MASKED_PASSWORD},
                                         MnemonicCase{"alt+p", true, ID_REVEALED_PASSWORD},
                                         MnemonicCase{"alt+c", false, ID_CAPTION},
                                         MnemonicCase{"alt+c", true, ID_CAPTION}),
                         [](const testing::TestParamInfo<MnemonicCase>& info) {
                             return testsupport::CaseName(
                                 info.param.keys, info.param.revealed ? "_Revealed" : "_Masked");
                         });

TEST_F(KeyboardTest, TabPassesTheCertificatePathBy) {
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, "/tmp/device.pem");
    OpenFrame();
    Focus(Field(ID_MASKED_PASSWORD));
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        PressKeys("Tab");
        const wxWindow* focus = wxWindow::FindFocus();
        order.push_back(focus != nullptr ? focus->GetId() : -1);
    }
    // Reveal, caption, switch, choose button, and round again to the
    // password: the barcode display, a picture, is passed by too.
    const std::vector<int> expected = {ID_REVEAL_BUTTON, ID_CAPTION, ID_ENCRYPT_CHECK,
                                       ID_CHOOSE_CERTIFICATE, ID_MASKED_PASSWORD};
    EXPECT_EQ(order, expected);

    // Still there to read and copy: a click focuses it and selects within it.
    wxTextCtrl* path = Field(ID_CERTIFICATE_FILE);
    Focus(path);
    path->SetSelection(5, 11);
    EXPECT_EQ(path->GetStringSelection(), "device");
    Command(wxID_COPY);
    EXPECT_EQ(ReadWithXclip(m_dir, "-selection clipboard").out, "device");
    EXPECT_EQ(path->GetValue(), "/tmp/device.pem");
}

// The question before printing modules too small to scan is a real box:
// Enter takes its default, Cancel, as Escape does; Alt+P prints.
TEST_F(KeyboardTest, TheSmallModuleQuestionIsAnsweredFromTheKeyboard) {
    wxConfigBase::Get()->Write(Setting::kPasswordRevealed.key, true);
    OpenFrame();
    // Version 40 at the default inch: 193 modules of 0.13 mm.
    Panel()->GetActivePasswordField()->SetValue(std::string(2953, '#'));
    ASSERT_TRUE(Panel()->IsBarcodeAvailable());
    const struct {
        const char* keys;
        bool printed;
    } cases[] = {{"Return", false}, {"Escape", false}, {"alt+p", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        guitest::PrintJobs().clear();
        KeysForMessageBox press;
        press.keys = c.keys;
        const guint watch = g_timeout_add(50, PressWhenShown, &press);
        Command(ID_PRINT_BARCODE);
        if (!press.done) {
            g_source_remove(watch);
        }
        EXPECT_TRUE(press.pressed) << "the box never had the focus";
        EXPECT_EQ(press.text,
                  "The printed modules would be 0.13 mm across, smaller than 0.30 mm: a scanner "
                  "may not read them.");
        EXPECT_EQ(press.secondary,
                  "A printed barcode size of 2.3 inches or more would do; it is set in the "
                  "preferences.");
        EXPECT_EQ(guitest::PrintJobs().size(), c.printed ? 1u : 0u);
    }
    guitest::PrintJobs().clear();
}

}  // namespace

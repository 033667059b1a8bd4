// What screen readers are told about the window, read from the toolkit's
// accessibility objects, the ones the accessibility bus carries: names,
// roles and descriptions as a sighted user sees the controls, and never the
// typed password.
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/dialogs/PasswordGenerationDialogLayout.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/CryptoWitness.h"

using guitest::GuiTest;
using guitest::WaitFor;

namespace {

// The tests expect "15 characters" from the status bar and the barcode's description, which is the
// length of this text; change both together.
const char kTyped[] = "Typed-Secret-42";

// GTK keeps ownership of the returned object, so callers must not unref it.
AtkObject* Accessible(wxWindow* window) {
    return gtk_widget_get_accessible(static_cast<GtkWidget*>(window->GetHandle()));
}
// ATK gives null for a name that was never set, and a std::string must not be built from null, so
// such a control reads as "" here.
std::string NameOf(wxWindow* window) {
    const char* name = atk_object_get_name(Accessible(window));
    return name != nullptr ? name : "";
}
std::string DescriptionOf(wxWindow* window) {
    const char* text = atk_object_get_description(Accessible(window));
    return text != nullptr ? text : "";
}

/// Everything the tree under `object` says in words: names, descriptions
/// and text contents, each with the object it came from.
void Visit(AtkObject* object, const std::function<void(AtkObject*, const std::string&)>& said,
           int depth = 0) {
    // The null check lets the loop below pass on a child that could not be fetched. The root is at
    // depth 0, so objects down to depth 40 are visited, and a tree that loops back on itself still
    // ends.
    if (object == nullptr || depth > 40) {
        return;
    }
    // These two strings stay owned by the object and are not freed, unlike the text fetched below.
    for (const char* words : {atk_object_get_name(object), atk_object_get_description(object)}) {
        if (words != nullptr) {
            said(object, words);
        }
    }
    if (ATK_IS_TEXT(object)) {
        // An end offset of -1 asks for the text up to its end. The result is a copy that the
        // caller has to free.
        gchar* text = atk_text_get_text(ATK_TEXT(object), 0, -1);
        if (text != nullptr) {
            said(object, text);
            g_free(text);
        }
    }
    const int children = atk_object_get_n_accessible_children(object);
    for (int i = 0; i < children; ++i) {
        // The call hands over a new reference, which is dropped only after the child's whole
        // subtree has been visited.
        AtkObject* child = atk_object_ref_accessible_child(object, i);
        Visit(child, said, depth + 1);
        if (child != nullptr) {
            g_object_unref(child);
        }
    }
}

class ScreenReaderTest : public GuiTest {
protected:
    wxTextCtrl* Field(int id) { return wxStaticCast(m_frame->FindWindow(id), wxTextCtrl); }

    /// The typed password is nowhere in the frame's tree but, when
    /// `except` is given, in that field's own text.
    void ExpectPasswordNowhere(wxWindow* except) {
        // With no exception given this stays null. Visit() never reports a null object, so the
        // comparison below then holds for each text and all of them are checked.
        AtkObject* own = except != nullptr ? Accessible(except) : nullptr;
        int objects = 0;
        Visit(Accessible(m_frame), [&](AtkObject* object, const std::string& words) {
            // This counts reported texts rather than distinct objects: a control with a name, a
            // description and text contents adds three.
            ++objects;
            if (object != own) {
                EXPECT_EQ(words.find(kTyped), std::string::npos)
                    << atk_role_get_name(atk_object_get_role(object)) << ": " << words;
            }
        });
        // The walk reached the panel's controls, not just the frame.
        EXPECT_GT(objects, 10);
    }
};

TEST_F(ScreenReaderTest, ControlsAreNamedAndTheBarcodeIsAnImageThatSaysWhatItCarries) {
    OpenFrame();
    BarcodePanel* barcode = Panel()->GetBarcodePanel();
    EXPECT_EQ(atk_object_get_role(Accessible(barcode)), ATK_ROLE_IMAGE);
    EXPECT_EQ(NameOf(barcode), "QR code");
    // This has to be read before a password is typed, because the description changes with the
    // field, as the check after SetValue() shows.
    EXPECT_EQ(DescriptionOf(barcode), "Type a password to see its QR code");
    EXPECT_EQ(NameOf(Field(ID_CERTIFICATE_FILE)), "Device certificate file");
    // The status is a live region: its changes are spoken as they happen.
    AtkAttributeSet* attributes =
        atk_object_get_attributes(Accessible(m_frame->FindWindow(ID_ENCRYPTION_STATUS)));
    // Stays empty when the label has no such attribute, so the comparison with "polite" fails
    // instead of passing by accident.
    std::string live;
    for (GSList* a = attributes; a != nullptr; a = a->next) {
        const auto* attribute = static_cast<AtkAttribute*>(a->data);
        if (std::string(attribute->name) == "live") {
            // The value is copied into a std::string because freeing the set below also frees its
            // strings.
            live = attribute->value;
        }
    }
    atk_attribute_set_free(attributes);
    EXPECT_EQ(live, "polite");
    // Other labels are not.
    attributes = atk_object_get_attributes(Accessible(m_frame->FindWindow(ID_CAPTION_LABEL)));
    for (GSList* a = attributes; a != nullptr; a = a->next) {
        EXPECT_NE(std::string(static_cast<AtkAttribute*>(a->data)->name), "live");
    }
    atk_attribute_set_free(attributes);

    // SetValue() sends a text event as typing does, where ChangeValue() would not, so the window
    // reacts to the new password.
    Field(ID_MASKED_PASSWORD)->SetValue(kTyped);
    EXPECT_EQ(DescriptionOf(barcode), "password, 15 characters");
    EXPECT_EQ(atk_object_get_role(Accessible(Field(ID_MASKED_PASSWORD))), ATK_ROLE_PASSWORD_TEXT);
    // The status bar's accessible name may follow its visible text with a delay, so the test waits
    // until both agree before it checks the wording.
    ASSERT_TRUE(WaitFor([&] { return NameOf(m_frame->GetStatusBar()) == StatusText(); }));
    EXPECT_EQ(NameOf(m_frame->GetStatusBar()), "Unencrypted Password: 15 characters");
    ExpectPasswordNowhere(nullptr);

    Panel()->RevealPassword();
    EXPECT_EQ(NameOf(Field(ID_REVEALED_PASSWORD)), "Password");
    EXPECT_EQ(Field(ID_REVEALED_PASSWORD)->GetValue(), kTyped);
    // Once revealed, the password is rightly in this field's own text, so that one object is
    // exempt; the rest of the tree is still searched.
    ExpectPasswordNowhere(Field(ID_REVEALED_PASSWORD));
}

TEST_F(ScreenReaderTest, SealedBarcodeNamesTheCertificateAndTheSize) {
    const std::string certificate = m_dir.File("device.pem");
    testsupport::WriteFile(certificate, testsupport::ReadFile(cryptotest::Fixture("rsa-cert.pem")));
    // Both settings are written before OpenFrame() so that the window starts with this certificate
    // and with encryption on.
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(certificate));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Field(ID_MASKED_PASSWORD)->SetValue(kTyped);
    const std::string envelope = DecodeDisplay();
    ASSERT_FALSE(envelope.empty());
    // The subject as openssl writes it.
    std::string subject = testsupport::Run("openssl x509 -noout -subject -nameopt RFC2253 -in " +
                                           testsupport::Quote(certificate))
                              .out;
    // Cuts off the label and the line end: "subject=CN=device\n" has its first '=' at 7, so the
    // text from 8 on is kept, and erasing the trailing newline leaves "CN=device". Later '=' signs
    // belong to the name and stay.
    subject = subject.substr(subject.find('=') + 1);
    subject.erase(subject.find_last_not_of(" \n") + 1);
    // The size is that of the envelope decoded from the display, not of the password, so the
    // description must match what the code really carries.
    EXPECT_EQ(DescriptionOf(Panel()->GetBarcodePanel()),
              "sealed for " + subject + ", " + std::to_string(envelope.size()) + " bytes");
    ExpectPasswordNowhere(nullptr);
}

TEST_F(ScreenReaderTest, DialogsAreDialogsAndTheirFieldsAreNamedBySentences) {
    OpenFrame();
    // The dialogs are never shown; their roles and names are read from the constructed widgets.
    // They live on the stack and are destroyed before the frame they have as parent.
    PreferencesDialog preferences(m_frame, wxID_ANY, "Quorell Preferences");
    EXPECT_EQ(atk_object_get_role(Accessible(&preferences)), ATK_ROLE_DIALOG);
    EXPECT_EQ(NameOf(preferences.FindWindow(ID_PIXELS_PER_DOT)),
              "Printer pixels per barcode dot in the printed barcode");
    EXPECT_EQ(NameOf(preferences.FindWindow(ID_MARGIN_DOTS)),
              "Margin around the printed barcode, in barcode dots");
    EXPECT_EQ(NameOf(preferences.FindWindow(ID_CLEAR_CLIPBOARD_SECONDS)),
              "Seconds after which the clipboard is cleared");
    PasswordGenerationDialog generator(m_frame, wxID_ANY, "Generate a Random Password");
    EXPECT_EQ(atk_object_get_role(Accessible(&generator)), ATK_ROLE_DIALOG);
    EXPECT_EQ(NameOf(generator.FindWindow(ID_PW_LENGTH_TEXT)),
              "Length of the password, in characters");
}

}  // namespace

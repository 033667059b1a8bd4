/*
 * Checks the main window against expected values: its menus, tools and status bar, the about data,
 * when the barcode commands are enabled, closing, repainting, and starting from broken settings.
 * The tests share a fixture whose helpers read state out of m_frame, so OpenFrame() has to come
 * before them. Settings that the window is to start with are written before OpenFrame(). Steps
 * that depend on the event loop are driven by WaitFor() or by an explicit idle pass, and the
 * parameterized suite at the end reuses the same helpers for each settings file.
 */
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/AboutInfo.h"
#include "gui/app/Artwork.h"
#include "gui/app/MakerInfo.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/CryptoWitness.h"

using guitest::Click;
using guitest::GuiTest;
using guitest::WaitFor;

namespace {

struct MenuItemCase {
    int id;
    const char* text;  // without mnemonic and accelerator
    int accelFlags;
    int accelKey;      // 0: no accelerator
    const char* help;  // null: the toolkit's own help for a stock item
};

// An empty help string and a null one differ: "" demands that the item has no help text, while
// null skips the check. The flags are compared only in rows with a key.
const MenuItemCase kMenuItems[] = {
    {ID_EXPORT_BARCODE, "Save Barcode to file...", wxACCEL_CTRL, 'S',
     "Export the barcode to a PNG file"},
    {ID_PRINT_BARCODE, "Print Barcode...", wxACCEL_CTRL, 'P', "Print the barcode to a printer"},
    {wxID_PREFERENCES, "Quorell Preferences...", 0, 0, ""},
    {wxID_EXIT, "Exit", 0, 0, nullptr},
    {wxID_CUT, "Cut", wxACCEL_CTRL, 'X', nullptr},
    {wxID_COPY, "Copy", wxACCEL_CTRL, 'C', nullptr},
    {wxID_PASTE, "Paste", wxACCEL_CTRL, 'V', nullptr},
    {wxID_SELECTALL, "Select All", wxACCEL_CTRL, 'A', nullptr},
    {ID_COPY_BARCODE, "Copy Barcode to Clipboard", wxACCEL_CTRL | wxACCEL_SHIFT, 'C', ""},
    {ID_GENERATE_PASSWORD, "Generate a Random Password...", wxACCEL_CTRL, 'G',
     "Open the password generation dialog"},
    {wxID_ABOUT, "About Quorell...", 0, 0, nullptr},
    {ID_OPEN_WEBSITE, "Open Kestrovane Website", wxACCEL_NORMAL, WXK_F1, ""},
};

class MainFrameTest : public GuiTest {
protected:
    /// Enabled state of the three barcode commands in the menus and tools.
    std::vector<bool> BarcodeCommands() {
        // Runs the update handlers now instead of at the next idle time, so the states read below
        // reflect the latest change to the fields.
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxMenuBar* menus = m_frame->GetMenuBar();
        wxToolBar* tools = m_frame->GetToolBar();
        // The order is export, print and copy in the menus, then export and print in the toolbar.
        // Copy has no tool, hence five values for three commands.
        return {menus->IsEnabled(ID_EXPORT_BARCODE), menus->IsEnabled(ID_PRINT_BARCODE),
                menus->IsEnabled(ID_COPY_BARCODE), tools->GetToolEnabled(ID_EXPORT_BARCODE),
                tools->GetToolEnabled(ID_PRINT_BARCODE)};
    }
    bool GenerateEnabled() {
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return m_frame->GetMenuBar()->IsEnabled(ID_GENERATE_PASSWORD) &&
               m_frame->GetToolBar()->GetToolEnabled(ID_GENERATE_PASSWORD);
    }
    // Finds hidden fields too, so a test can reach both password fields whichever one is on show.
    // The id must belong to a wxTextCtrl, since the cast does not convert.
    wxTextCtrl* Field(int id) { return wxStaticCast(m_frame->FindWindow(id), wxTextCtrl); }
    wxCheckBox* EncryptSwitch() {
        return wxStaticCast(m_frame->FindWindow(ID_ENCRYPT_CHECK), wxCheckBox);
    }
};

// The length must match the list that BarcodeCommands() returns. Comparing whole vectors makes a
// test fail when a single menu item or tool is out of step.
const std::vector<bool> kAllOn(5, true);
const std::vector<bool> kAllOff(5, false);

TEST_F(MainFrameTest, MenusToolsAndStatusBarAsListed) {
    OpenFrame();
    EXPECT_EQ(m_frame->GetTitle(), "Quorell");
    EXPECT_EQ(m_frame->GetSize(), wxSize(600, 600));
    // Asks for a small size and expects the frame to stop at its minimum in both directions.
    m_frame->SetSize(400, 300);
    EXPECT_EQ(m_frame->GetSize(), m_frame->GetMinSize());
    EXPECT_EQ(m_frame->GetStatusBar()->GetFieldsCount(), 1);
    EXPECT_EQ(StatusText(), wxString::FromUTF8(kCopyrightNotice));

    wxMenuBar* menus = m_frame->GetMenuBar();
    ASSERT_EQ(menus->GetMenuCount(), 3u);
    // Every item can be chosen by its letter once its menu is open.
    EXPECT_EQ(guitest::ItemsWithoutOwnMnemonic(menus), std::vector<std::string>());
    EXPECT_EQ(menus->GetMenuLabel(0), "&File");
    EXPECT_EQ(menus->GetMenuLabel(1), "&Edit");
    EXPECT_EQ(menus->GetMenuLabel(2), "&Help");
    for (const MenuItemCase& c : kMenuItems) {
        SCOPED_TRACE(c.text);
        wxMenuItem* item = menus->FindItem(c.id);
        // The item is dereferenced below, so a missing one ends the whole test, not just this row.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabelText(), c.text);
        if (c.help != nullptr) {
            EXPECT_EQ(item->GetHelp(), c.help);
        }
        EXPECT_FALSE(item->IsCheckable());
        // GetAccel() hands over a new object that the caller must delete, or null when the item
        // has no accelerator.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (c.accelKey == 0) {
            EXPECT_EQ(accel, nullptr);
        } else {
            ASSERT_NE(accel, nullptr);
            EXPECT_EQ(accel->GetFlags(), c.accelFlags);
            EXPECT_EQ(accel->GetKeyCode(), c.accelKey);
        }
    }

    wxToolBar* tools = m_frame->GetToolBar();
    ASSERT_EQ(tools->GetToolsCount(), 3u);
    const int ids[] = {ID_EXPORT_BARCODE, ID_PRINT_BARCODE, ID_GENERATE_PASSWORD};
    const char* shortHelp[] = {"Export barcode to file", "Print the current barcode",
                               "Generate a random strong password"};
    const char* longHelp[] = {"", "", "Generate a random strong password"};
    for (int i = 0; i < 3; ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(i);
        EXPECT_EQ(tool->GetId(), ids[i]);
        EXPECT_EQ(tool->GetShortHelp(), shortHelp[i]);
        EXPECT_EQ(tool->GetLongHelp(), longHelp[i]);
        EXPECT_EQ(tool->GetKind(), wxITEM_NORMAL);
        // The index is the tool's position, so the pictures must keep the same order as ids.
        // Positions just past either end, 3 and -1, must give an invalid bitmap.
        const wxBitmap picture = GetToolBitmap(i);
        EXPECT_EQ(picture.GetSize(), wxSize(48, 48));
        EXPECT_TRUE(picture.ConvertToImage().HasAlpha());
    }
    EXPECT_FALSE(GetToolBitmap(3).IsOk());
    EXPECT_FALSE(GetToolBitmap(-1).IsOk());

    const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (const int size : iconSizes) {
        // Without FALLBACK_NONE the bundle could answer with an icon of another size or a system
        // one, which would blur which sizes are really there.
        EXPECT_EQ(m_frame->GetIcons().GetIcon(size, wxIconBundle::FALLBACK_NONE).GetWidth(), size);
    }
}

// A 1024 x 600 screen less a 32-pixel panel, or 960 x 600 logical pixels at
// twice the scale, each less a title bar: the smallest window fits, with
// every control, the whole status label and the status bar on it and a
// barcode that still scans.
TEST_F(MainFrameTest, FitsSmallWorkAreasAtItsSmallestSize) {
    const int kTitleBar = 40;
    const std::string certificate = m_dir.File("device.pem");
    testsupport::WriteFile(certificate, testsupport::ReadFile(cryptotest::Fixture("rsa-cert.pem")));
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(certificate));
    // Encryption with a readable certificate is set up before the window opens, so that it starts
    // in that state. The barcode then holds no text known in advance, which is why the end of the
    // test asks only that something decodes.
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    const wxSize smallest = m_frame->GetMinSize();
    // Each limit is the tighter of the two screens: 960 is the narrower width, and 600 - 32 = 568
    // the lower height. With 40 pixels for the title bar, the frame itself may be at most 528
    // high.
    EXPECT_LE(smallest.x, 960);
    EXPECT_LE(smallest.y + kTitleBar, 568);
    m_frame->SetSize(smallest);
    Panel()->GetActivePasswordField()->SetValue("small screen");
    ASSERT_TRUE(WaitFor([&] { return m_frame->GetSize() == smallest; }));
    m_frame->SendSizeEvent();
    // The condition is never true, so this simply runs the event loop for 0.3 seconds to let
    // layout and painting settle before positions are read.
    WaitFor([] { return false; }, 0.3);

    // A child's rectangle is relative to the panel's client area, so the area to compare with
    // starts at 0, 0. Hidden children are skipped because they need no room.
    const wxRect inside(Panel()->GetClientSize());
    for (wxWindow* child : Panel()->GetChildren()) {
        if (child->IsShown()) {
            EXPECT_TRUE(inside.Contains(child->GetRect()))
                << child->GetName() << " " << child->GetId() << " at "
                << child->GetRect().GetBottom() << " of " << inside.GetBottom();
        }
    }
    const wxRect frame = m_frame->GetScreenRect();
    EXPECT_TRUE(frame.Contains(m_frame->GetStatusBar()->GetScreenRect()));
    EXPECT_TRUE(frame.Contains(Panel()->GetScreenRect()));
    EXPECT_GE(Panel()->GetBarcodePanel()->GetSize().y, 150);
    EXPECT_FALSE(DecodeDisplay().empty());
}

TEST_F(MainFrameTest, AboutBoxDescribesTheProgram) {
    const wxAboutDialogInfo info = MakeAboutInfo();
    EXPECT_EQ(info.GetName(), "Quorell");
    EXPECT_EQ(info.GetVersion(), "1.3.0.0");
    EXPECT_EQ(info.GetLongVersion(), "Version 1.3.0.0");
    EXPECT_EQ(info.GetDescription(), "Kestrovane's utility for encoding passwords into QR Codes");
    EXPECT_EQ(info.GetCopyright(), wxString::FromUTF8(kCopyrightNotice));
    EXPECT_EQ(info.GetWebSiteURL(), MakerWebSite());
    // Without this, the comparison above would also pass if both addresses were empty.
    EXPECT_FALSE(info.GetWebSiteURL().empty());
    EXPECT_EQ(info.GetWebSiteDescription(), "Kestrovane, Inc.");
    EXPECT_EQ(info.GetIcon().GetWidth(), 128);
    EXPECT_EQ(info.GetIcon().GetHeight(), 128);
    EXPECT_FALSE(info.HasDevelopers() || info.HasDocWriters() || info.HasArtists() ||
                 info.HasTranslators() || info.HasLicence());
}

TEST_F(MainFrameTest, BarcodeCommandsAreEnabledExactlyWhileThereIsABarcode) {
    OpenFrame();
    wxTextCtrl* masked = Field(ID_MASKED_PASSWORD);
    EXPECT_EQ(BarcodeCommands(), kAllOff);
    EXPECT_TRUE(GenerateEnabled());

    masked->SetValue("abc");
    EXPECT_EQ(BarcodeCommands(), kAllOn);

    // The rule follows the field on show, which the toggle fills.
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    EXPECT_EQ(BarcodeCommands(), kAllOn);
    Field(ID_REVEALED_PASSWORD)->SetValue("");
    EXPECT_EQ(BarcodeCommands(), kAllOff);
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    EXPECT_EQ(BarcodeCommands(), kAllOff);

    // Too long for a QR code: no barcode, and the status bar says why.
    masked->SetValue(wxString(wxUniChar(0xE9), 1500));
    EXPECT_EQ(BarcodeCommands(), kAllOff);
    // The limit counts UTF-8 bytes, not characters. U+00E9 takes two bytes, so 1500 of them make
    // 3000, although 1500 characters would look well below 2953.
    EXPECT_EQ(StatusText(), "Too long for a QR code: 3000 bytes, at most 2953");
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());

    // Returns to a working barcode first, which also shows that a text that was too long leaves
    // nothing stuck. The commands going off below is then due to encryption alone.
    masked->SetValue("abc");
    EXPECT_EQ(BarcodeCommands(), kAllOn);
    // SetValue() sends no event, so the Click() after it is needed for the window to react. No
    // certificate has been chosen here, so there is nothing to encode once encryption is on.
    EncryptSwitch()->SetValue(true);
    Click(EncryptSwitch());
    EXPECT_EQ(BarcodeCommands(), kAllOff);
    EXPECT_TRUE(GenerateEnabled());
}

TEST_F(MainFrameTest, ExitAndCloseEndTheFrameWithoutAsking) {
    for (const bool viaMenu : {true, false}) {
        SCOPED_TRACE(viaMenu ? "Exit" : "close box");
        OpenFrame();
        bool destroyed = false;
        m_frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
            // Destroy events of child windows propagate up to the frame as well, so the sender is
            // compared. The |= keeps the flag set when events from the children follow the frame's
            // own.
            destroyed |= event.GetEventObject() == m_frame;
            event.Skip();
        });
        if (viaMenu) {
            wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
            m_frame->GetEventHandler()->ProcessEvent(exit);
        } else {
            // What the window manager's close box and Alt-F4 do: a close
            // request that may be refused.
            EXPECT_TRUE(m_frame->Close(false));
        }
        // Closing a top-level window only schedules its deletion; the idle pass carries it out.
        // The checks below would fail without it.
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(destroyed);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
        // The frame is deleted by now. The pointer is cleared only here because the destroy
        // handler still compares with it.
        m_frame = nullptr;
    }
}

// The summary in the status bar changes on every keystroke; a status bar
// that repaints the window at once made each key paint the barcode twice.
TEST_F(MainFrameTest, AKeystrokePaintsTheBarcodeWithTheWindowsNextPaint) {
    OpenFrame();
    int paints = 0;
    // This handler runs before the panel's own, and Skip() passes the event on so that the barcode
    // is still drawn.
    Panel()->GetBarcodePanel()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    wxTextCtrl* password = Field(ID_MASKED_PASSWORD);
    password->AppendText("a");
    ASSERT_TRUE(WaitFor([&] { return paints > 0; }));
    // Keys that come faster than the window paints: each asks for a paint
    // that is still pending when the next one arrives.
    paints = 0;
    // The loop never returns to the event loop, so a paint counted here could only come from
    // painting at once. The status text must still follow each key: 2, 3, then 4 characters.
    for (const char* key : {"b", "c", "d"}) {
        password->AppendText(key);
        EXPECT_EQ(StatusText(), wxString::Format("Unencrypted Password: %d characters",
                                                 static_cast<int>(password->GetLastPosition())));
    }
    EXPECT_EQ(paints, 0) << "painted while the keys were handled";
    EXPECT_TRUE(WaitFor([&] { return paints > 0; }));
    EXPECT_EQ(DecodeDisplay(), "abcd");
}

// The name becomes part of the test's name, so it must be unique and alphanumeric. The file
// contents are a std::string because they may hold zero bytes, which would cut a C string short.
struct StartCase {
    const char* name;
    std::string file;
    bool revealed;
    bool encrypted;
    const char* label;
};

class GarbageSettings : public MainFrameTest, public testing::WithParamInterface<StartCase> {};

TEST_P(GarbageSettings, WindowStartsWithSensibleValues) {
    const StartCase& c = GetParam();
    // The order matters: the contents must be in place before the store is installed, and the
    // store before the window that starts from it.
    testsupport::WriteFile(UserFile(), c.file);
    InstallStore();
    OpenFrame();
    EXPECT_EQ(Field(ID_MASKED_PASSWORD)->IsShown(), !c.revealed);
    EXPECT_EQ(Field(ID_REVEALED_PASSWORD)->IsShown(), c.revealed);
    EXPECT_EQ(EncryptSwitch()->GetValue(), c.encrypted);
    EXPECT_EQ(wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText)->GetLabel(),
              c.label);
    // Still usable.
    Panel()->GetActivePasswordField()->SetValue("still works");
    // The cases with encryption on have no usable certificate, so they show no barcode to decode.
    if (!c.encrypted) {
        EXPECT_EQ(DecodeDisplay(), "still works");
    }
    EXPECT_TRUE(m_log->Errors().empty());
}

std::string Junk() {
    std::string junk;
    for (int i = 0; i < 2048; ++i) {
        // Fixed, so each run sees the same bytes: 13, 252, 235 and so on. The factor is odd, so
        // every 256 steps yield each byte value once, zero and newline included.
        junk += static_cast<char>((i * 7919 + 13) & 0xFF);
    }
    return junk;
}

// Words that are not numbers fall back to false, while any of the nonzero numbers used, even -3,
// counts as true. The path of 100000 characters exceeds what the system accepts, so it fails with
// a different reason than a missing file.
INSTANTIATE_TEST_SUITE_P(
    Files, GarbageSettings,
    testing::Values(
        StartCase{"Words", "[ApplicationState]\nPasswordRevealed=banana\nPasswordEncrypted=maybe\n",
                  false, false, "Password WILL NOT be encrypted."},
        StartCase{"Numbers",
                  "[ApplicationState]\nPasswordRevealed=-3\nPasswordEncrypted=7\n"
                  "LastCertificateFile=/nonexistent/device.pem\n",
                  true, true,
                  "Choose a valid certificate to encrypt the password.\n"
                  "The chosen file is unusable: cannot be read: No such file or directory."},
        StartCase{"LongPath",
                  "[ApplicationState]\nPasswordEncrypted=1\nLastCertificateFile=" +
                      std::string(100000, 'x') + "\n",
                  false, true,
                  "Choose a valid certificate to encrypt the password.\n"
                  "The chosen file is unusable: cannot be read: File name too long."},
        StartCase{"Binary", Junk(), false, false, "Password WILL NOT be encrypted."}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace

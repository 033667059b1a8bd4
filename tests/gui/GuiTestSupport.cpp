/*
 * Drives the application's frame from inside the test process and reads back what it shows, offers
 * and logs. Waiting goes through WaitFor, which keeps this process's event loop turning while X,
 * other programs or a dialog catch up. Pictures are painted or grabbed into a wxImage and decoded
 * by way of a PNG file. The fixture sets up the environment, the log recorder and the global
 * store, in that order, before a frame opens, and takes them down in reverse.
 */
#include "gui/GuiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include <boost/filesystem.hpp>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/store/SettingsStore.h"
#include "support/BarcodeWitness.h"

namespace guitest {

// The condition is tested before the clock, so one that already holds returns true without a pump,
// even with zero seconds. A slow `done` is not interrupted and can overrun the deadline.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        wxYield();
        wxMilliSleep(1);  // lets the X server answer between two pumps
    }
    return true;
}

// An unusable picture and a failed save give the same empty string as a picture without a barcode.
std::string DecodeImage(const wxImage& image, const std::string& path) {
    if (!image.IsOk() || !image.SaveFile(path, wxBITMAP_TYPE_PNG)) {
        return std::string();
    }
    return testsupport::DecodeBarcode(path);
}

wxImage RenderDisplay(BarcodePanel* panel) {
    const wxSize size = panel->GetClientSize();
    if (size.x <= 0 || size.y <= 0) {
        return wxImage();
    }
    wxBitmap bitmap(size, 24);
    {
        // The inner block ends the DC before the conversion below, because a bitmap still selected
        // into a DC must not be read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(panel->GetBackgroundColour()));
        dc.Clear();
        panel->Draw(dc);
    }
    return bitmap.ConvertToImage();
}

wxImage GrabScreen(wxWindow* window, const std::string& path) {
    // ImageMagick reads the X server's pixels; the toolkit's screen context
    // keeps returning its first picture on this platform.
    // The toolkit counts in logical pixels; the X server in device pixels.
    const double scale = window->GetContentScaleFactor();
    const wxSize size = window->GetClientSize() * scale;
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0)) * scale;
    // With a scale of 2, a 300x200 client area at logical (20, 50) gives "600x400+40+100".
    const std::string geometry = std::to_string(size.x) + "x" + std::to_string(size.y) + "+" +
                                 std::to_string(origin.x) + "+" + std::to_string(origin.y);
    const testsupport::CommandResult r =
        testsupport::Run("import -silent -window root -crop " + geometry + " +repage " +
                         testsupport::Quote("png24:" + path));
    wxImage image;
    // The exit code is tested first: a file left at `path` by an earlier grab would still load and
    // pass for the new one.
    if (r.exitCode != 0 || !image.LoadFile(path, wxBITMAP_TYPE_PNG)) {
        return wxImage();
    }
    return image;
}

// Works in two passes per menu, since a clash may only show at a later item. "&Save", "&Send" and
// "&Print" in one menu report the first two. The counts start afresh for each menu, so different
// menus may share a letter.
std::vector<std::string> ItemsWithoutOwnMnemonic(const wxMenuBar* bar) {
    std::vector<std::string> lacking;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        std::map<wxUniChar, int> letters;
        std::vector<std::pair<wxString, wxUniChar>> items;
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator()) {
                continue;
            }
            const wxString label = item->GetItemLabel().BeforeFirst('\t');
            const int at = label.Find('&');
            // Upper-casing makes "&s" and "&S" clash. A label without '&', or with it as the last
            // character, gets 0.
            const wxUniChar letter = at != wxNOT_FOUND && at + 1 < static_cast<int>(label.size())
                                         ? wxUniChar(wxToupper(label[at + 1]))
                                         : wxUniChar(0);
            items.emplace_back(label, letter);
            ++letters[letter];
        }
        for (const auto& [label, letter] : items) {
            if (letter == 0 || letters[letter] > 1) {
                lacking.push_back(label.utf8_string());
            }
        }
    }
    return lacking;
}

// The handlers run before this returns, and no pointer is moved. A check box keeps its state, so
// set its value first, as SetEncrypt does.
void Click(wxWindow* control) {
    const wxEventType type =
        control->IsKindOf(wxCLASSINFO(wxCheckBox)) ? wxEVT_CHECKBOX : wxEVT_BUTTON;
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    if (type == wxEVT_CHECKBOX) {
        event.SetInt(static_cast<wxCheckBox*>(control)->GetValue() ? 1 : 0);
    }
    control->GetEventHandler()->ProcessEvent(event);
}

wxRect BoundingBox(const wxImage& image,
                   const std::function<bool(unsigned char, unsigned char, unsigned char)>& counts) {
    // The minimums start past the far edges and the maximums at -1, so the first match sets all
    // four, and x1 still below 0 means no pixel matched.
    int x0 = image.GetWidth(), y0 = image.GetHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (counts(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    // Both edges are inclusive: columns 3 to 7 give a width of 5.
    return x1 < 0 ? wxRect() : wxRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

wxImage ClipboardBitmap() {
    // The locker closes the clipboard again on every return path.
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->IsSupported(wxDF_BITMAP)) {
        return wxImage();
    }
    wxBitmapDataObject data;
    return wxTheClipboard->GetData(data) ? data.GetBitmap().ConvertToImage() : wxImage();
}

wxString ClipboardText() {
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
        return wxString();
    }
    wxTextDataObject data;
    return wxTheClipboard->GetData(data) ? data.GetText() : wxString();
}

void PutTextOnClipboard(const wxString& text) {
    wxClipboardLocker locker;
    // A failure here leaves only this function; the calling test runs on.
    ASSERT_TRUE(wxTheClipboard->IsOpened());
    wxTheClipboard->SetData(new wxTextDataObject(text));  // owned by the clipboard
}

// The reader runs in the background because this process may own the selection it asks for: a
// blocking wait would keep us from answering it.
testsupport::CommandResult ReadWithProgram(const testsupport::TempDir& dir,
                                           const std::string& command) {
    static int reads = 0;
    const std::string out = dir.File("read-" + std::to_string(++reads) + ".out");
    // The 10 seconds end a stuck command before the 15 below run out, so it normally comes back as
    // a nonzero exit code.
    testsupport::BackgroundProgram reader("timeout 10 " + command + " > " +
                                          testsupport::Quote(out) + " 2>/dev/null");
    testsupport::CommandResult result;
    if (!WaitFor([&] { return reader.Ended(); }, 15)) {
        ADD_FAILURE() << command << " did not finish";
        return result;
    }
    result.exitCode = reader.ExitCode();
    result.out = testsupport::ReadFile(out);
    return result;
}

testsupport::CommandResult ReadWithXclip(const testsupport::TempDir& dir, const std::string& args) {
    return ReadWithProgram(dir, "xclip -o " + args);
}

std::unique_ptr<testsupport::BackgroundProgram> OfferOnClipboardFromXclip(
    const testsupport::TempDir& dir, const std::string& text) {
    const std::string in = dir.File("offered.txt");
    // Passing the text through a file keeps its characters away from the shell.
    testsupport::WriteFile(in, text);
    // In the foreground, to be ended by its pid: it serves until then.
    auto xclip = std::make_unique<testsupport::BackgroundProgram>(
        "exec xclip -quiet -selection clipboard -i " + testsupport::Quote(in) + " >/dev/null 2>&1");
    EXPECT_TRUE(WaitFor([&] { return ClipboardText().utf8_string() == text; }))
        << "xclip did not take the clipboard";
    return xclip;
}

void PressKeys(const std::string& keys) {
    const testsupport::CommandResult pressed =
        testsupport::Run("xdotool key --clearmodifiers " + keys);
    EXPECT_EQ(pressed.exitCode, 0) << keys;
    // A condition that never holds makes this a plain 0.3 second pump.
    WaitFor([] { return false; }, 0.3);  // the window handles them
}

int AnswerMessageBox::OnInvoked(wxMessageDialog* box) const {
    // The values follow the field order of MessageSeen; its neighbouring strings would swap
    // silently if that order changed.
    if (m_seen != nullptr) {
        *m_seen = {true,
                   box->GetCaption(),
                   box->GetMessage(),
                   box->GetExtendedMessage(),
                   box->GetYesLabel(),
                   box->GetNoLabel(),
                   box->GetMessageDialogStyle()};
    }
    return m_answer;
}

int AnswerFileDialog::OnInvoked(wxFileDialog* dialog) const {
    // Noted before SetPath below, so the file and directory are those the program proposed, not
    // the test's answer.
    if (m_seen != nullptr) {
        *m_seen = {true,
                   dialog->GetMessage(),
                   dialog->GetFilename(),
                   dialog->GetWildcard(),
                   dialog->GetWindowStyle(),
                   dialog->GetParent(),
                   dialog->GetDirectory()};
    }
    // A cancelled chooser is given no path: GTK's open chooser would not
    // take one that does not exist.
    if (m_answer == wxID_OK) {
        // GTK's chooser takes the path in asynchronously.
        dialog->SetPath(m_path);
        EXPECT_TRUE(WaitFor([&] { return dialog->GetPath() == m_path; }));
    }
    return m_answer;
}

void GuiTest::SetUp() {
    // Must precede InstallStore, which looks up the user file through this variable.
    m_configHome.emplace("XDG_CONFIG_HOME", m_dir.File("config").c_str());

    m_log = std::make_unique<LogRecorder>();
    InstallStore();
}

void GuiTest::TearDown() {
    CloseFrame();
    // Set hands back the previous store, which is ours to delete; the frame that may use it is
    // closed by then.
    delete wxConfigBase::Set(nullptr);
    m_log.reset();
    m_configHome.reset();
}

std::string GuiTest::UserFile() const {
    return m_dir.File("config/Quorell.conf");
}

std::string GuiTest::SystemFile() const {
    return m_dir.File("Quorell-system.conf");
}

void GuiTest::InstallStore() {
    delete wxConfigBase::Set(nullptr);
    // The per-user file is found through $XDG_CONFIG_HOME as in the program;
    // the machine-wide one is the test's own, so /etc never leaks in.
    auto* store = new SettingsStore(SettingsStore::DefaultUserFile(), SystemFile());
    wxConfigBase::Set(store);
}

// Call it with no frame open: m_frame holds one frame, and TearDown closes only that one.
QuorellMainFrame* GuiTest::OpenFrame() {
    m_frame = new QuorellMainFrame(nullptr, wxID_ANY, "Quorell", wxPoint(20, 20), wxSize(600, 600),
                                   wxDEFAULT_FRAME_STYLE);
    m_frame->Show(true);
    m_frame->Raise();
    WaitFor([this] { return m_frame->IsShownOnScreen(); });
    return m_frame;
}

void GuiTest::CloseFrame() {
    if (m_frame == nullptr) {
        return;
    }
    // Forced, so a close handler cannot veto it.
    m_frame->Close(true);
    // Top-level windows go away at the next idle time.
    wxTheApp->ProcessIdle();
    m_frame = nullptr;
}

// The frame closes while the old store is still installed. Pointers to the old frame's controls
// are dead afterwards.
QuorellMainFrame* GuiTest::Restart() {
    CloseFrame();
    InstallStore();
    return OpenFrame();
}

// Returns once the handlers are done, including any modal dialog they open, so expected dialogs
// need their answers set up beforehand.
void GuiTest::Command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(m_frame);
    m_frame->GetEventHandler()->ProcessEvent(event);
}

void GuiTest::SetEncrypt(bool on) {
    auto* check = wxStaticCast(m_frame->FindWindow(ID_ENCRYPT_CHECK), wxCheckBox);
    // SetValue sends no event itself; Click then reports the new state, so the order matters.
    check->SetValue(on);
    Click(check);
}

MainPanel* GuiTest::Panel() const {
    return m_frame->GetMainPanel();
}

wxString GuiTest::StatusText() const {
    return m_frame->GetStatusBar()->GetStatusText(0);
}

std::string GuiTest::DecodeDisplay() {
    // A new number for each picture keeps an earlier file from being decoded in its place.
    const std::string path = m_dir.File("display-" + std::to_string(++m_shots) + ".png");
    return DecodeImage(RenderDisplay(Panel()->GetBarcodePanel()), path);
}

}  // namespace guitest

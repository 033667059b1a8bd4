#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "support/BackgroundProgram.h"
#include "support/LogRecorder.h"
#include "support/TestSupport.h"

class BarcodePanel;
class MainPanel;
class QuorellMainFrame;
class SettingsStore;
class wxMenuBar;
class wxWindow;

namespace guitest {

/// The encryption status label's colours and the first line of its
/// encrypting text, as a user sees them.
const wxColour kStatusRed(255, 0, 0, 255);
const wxColour kStatusGreen(0, 255, 0, 255);
const char kEncryptingHeading[] =
    "Password will be encrypted. Encryption Certificate Thumbprint:\n";

using testsupport::LogRecorder;

/// Pumps the event loop until `done` holds or `seconds` pass; true when it held.
bool WaitFor(const std::function<bool()>& done, double seconds = 10.0);

/// Reads the barcode in an image with zbar, byte for byte; empty if none.
std::string DecodeImage(const wxImage& image, const std::string& path);

/// Paints the display panel as its paint handler does, on a bitmap of its
/// size filled with its background colour.
wxImage RenderDisplay(BarcodePanel* panel);

/// The pixels the X server shows for the window's client area, also saved
/// as a PNG file at `path`; not OK when they cannot be read.
wxImage GrabScreen(wxWindow* window, const std::string& path);

/// Sends the event a click on the control sends.
void Click(wxWindow* control);

/// The picture on the clipboard; not OK when there is none.
wxImage ClipboardBitmap();

/// Bounding box of the pixels for which `counts(r, g, b)` holds; empty when
/// there are none.
wxRect BoundingBox(const wxImage& image,
                   const std::function<bool(unsigned char, unsigned char, unsigned char)>& counts);
/// The labels of the menu items that have no mnemonic, or one another item
/// of the same menu has too.
std::vector<std::string> ItemsWithoutOwnMnemonic(const wxMenuBar* bar);

/// The text on the clipboard; empty when there is none.
wxString ClipboardText();
void PutTextOnClipboard(const wxString& text);

/// What another program, the shell `command`, writes out, files in `dir`
/// carrying its output and exit code. The event loop runs while it waits, so
/// this program's windows can answer it.
testsupport::CommandResult ReadWithProgram(const testsupport::TempDir& dir,
                                           const std::string& command);
/// What another program reads with `xclip -o` and `args` (selection, target).
testsupport::CommandResult ReadWithXclip(const testsupport::TempDir& dir, const std::string& args);
/// Another program (xclip) takes the clipboard and offers `text` on it
/// until the returned program is gone.
[[nodiscard]] std::unique_ptr<testsupport::BackgroundProgram> OfferOnClipboardFromXclip(
    const testsupport::TempDir& dir, const std::string& text);
/// Presses keys (xdotool names, "alt+e") on the display as a user does, then
/// lets the window handle them.
void PressKeys(const std::string& keys);

/// How a file dialog was set up when it was shown.
struct FileDialogSeen {
    bool shown = false;
    wxString message, file, wildcard;
    long style = 0;
    wxWindow* parent = nullptr;
    wxString directory;
};

/// Answers a file dialog (certificate or export) with `path` and `answer`;
/// notes in `seen`, when given, how the dialog was set up.
class AnswerFileDialog : public wxExpectModalBase<wxFileDialog, AnswerFileDialog> {
public:
    explicit AnswerFileDialog(const std::string& path, int answer = wxID_OK,
                              FileDialogSeen* seen = nullptr)
        : m_path(path), m_answer(answer), m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    wxString m_path;
    int m_answer;
    FileDialogSeen* m_seen;
};

/// What a message box said when it was shown.
struct MessageSeen {
    bool shown = false;
    wxString caption, message, extended, yes, no;
    long style = 0;
};

/// Answers a message box with `answer`; notes in `seen`, when given, what
/// it said.
class AnswerMessageBox : public wxExpectModalBase<wxMessageDialog, AnswerMessageBox> {
public:
    explicit AnswerMessageBox(int answer = wxID_OK, MessageSeen* seen = nullptr)
        : m_answer(answer), m_seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override;

private:
    int m_answer;
    MessageSeen* m_seen;
};

/// A test with its own settings: a fresh $XDG_CONFIG_HOME and machine-wide
/// file, the store installed as the global one, and a log recorder.
class GuiTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Shows the main frame as the application does, over the current store.
    QuorellMainFrame* OpenFrame();
    /// Destroys the frame as closing it does.
    void CloseFrame();
    /// Closes the frame and the store, then starts both again from the files.
    QuorellMainFrame* Restart();
    /// Sends a command as its menu item, accelerator or tool does.
    void Command(int id);
    /// Turns encryption on or off as a click on its switch does.
    void SetEncrypt(bool on);

    MainPanel* Panel() const;
    wxString StatusText() const;
    /// What a scanner reads from the display panel right now.
    std::string DecodeDisplay();

    std::string UserFile() const;
    std::string SystemFile() const;
    /// Installs a new store over the test's files (the old one is deleted).
    void InstallStore();

    testsupport::TempDir m_dir;
    QuorellMainFrame* m_frame = nullptr;
    std::unique_ptr<LogRecorder> m_log;

private:
    std::optional<testsupport::ScopedEnv> m_configHome;
    int m_shots = 0;
};

}  // namespace guitest

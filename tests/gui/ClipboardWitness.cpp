/*
 * Plays the other program in clipboard tests by running command-line tools: xclip and xdotool on
 * X11, wl-paste, wl-copy and wtype on Wayland. Each operation asks OnWayland at run time which set
 * to use, and Missing tells beforehand whether the tools are installed. Reads and target lists
 * build a shell command and run it. Key presses are confirmed by watching this program's own
 * events or menus, so a test goes on only once the input has taken effect.
 */
#include "gui/ClipboardWitness.h"

#include <algorithm>
#include <cctype>

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "gui/GuiTestSupport.h"

namespace guitest {

// The build check covers a GDK without Wayland support; with it, the open display decides, so one
// binary serves both kinds of session.
bool ClipboardWitness::OnWayland() {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
}

std::string ClipboardWitness::TextTarget() {
    return OnWayland() ? "text/plain;charset=utf-8" : "UTF8_STRING";
}

// Names the first tool not found, or returns an empty string when the session's whole set is
// there.
std::string ClipboardWitness::Missing() {
    for (const char* program : OnWayland()
                                   ? std::vector<const char*>{"wl-paste", "wl-copy", "wtype"}
                                   : std::vector<const char*>{"xclip", "xdotool"}) {
        if (!testsupport::HaveProgram(program)) {
            return std::string(program) + " is not installed";
        }
    }
    return std::string();
}

// The target must be quoted: in "text/plain;charset=utf-8" the shell would otherwise end the
// command at the semicolon. With -n, wl-paste adds no newline, so the output can be compared with
// the copied text as it is.
std::string ClipboardWitness::ReadCommand(const std::string& target, bool primary) {
    const std::string type = testsupport::Quote(target);
    if (OnWayland()) {
        return std::string("wl-paste -n ") + (primary ? "-p " : "") + "-t " + type;
    }
    return std::string("xclip -o -selection ") + (primary ? "primary" : "clipboard") + " -t " +
           type;
}

testsupport::CommandResult ClipboardWitness::Read(const std::string& target, bool primary) const {
    return ReadWithProgram(m_dir, ReadCommand(target, primary));
}

namespace {

// A command that failed counts as offering nothing, whatever it printed.
std::vector<std::string> LinesOf(const testsupport::CommandResult& r) {
    return testsupport::Lines(r.exitCode == 0 ? r.out : std::string());
}

}  // namespace

std::string ClipboardWitness::TargetsCommand(bool primary) {
    if (OnWayland()) {
        return std::string("wl-paste -l") + (primary ? " -p" : "");
    }
    return std::string("xclip -o -selection ") + (primary ? "primary" : "clipboard") +
           " -t TARGETS";
}

std::vector<std::string> ClipboardWitness::Targets(bool primary) const {
    return LinesOf(ReadWithProgram(m_dir, TargetsCommand(primary)));
}

std::vector<std::string> ClipboardWitness::TargetsWhileWeDoNothing() const {
    const testsupport::CommandResult r =
        testsupport::Run("timeout 5 " + TargetsCommand(false) + " 2>/dev/null");
    // timeout exits with 124 when it had to stop the command after 5 seconds. The other failures
    // pass here and give an empty list.
    EXPECT_NE(r.exitCode, 124) << "the clipboard's owner no longer answers";
    return LinesOf(r);
}

bool ClipboardWitness::Offers(const std::string& target, bool primary) const {
    const std::vector<std::string> targets = Targets(primary);
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

// False on X11 tells the caller that nothing was typed and that it must fill the field itself.
bool ClipboardWitness::Type(const std::string& text) const {
    if (!OnWayland()) {
        return false;
    }
    // wtype loses the first keys unless it waits a little after starting.
    return ReadWithProgram(m_dir, "wtype -s 150 -- " + testsupport::Quote(text)).exitCode == 0;
}

// The result says whether the key was tried, not whether it worked: on X11 it is true even after a
// failed expectation, and false on Wayland leaves the action to the caller.
bool ClipboardWitness::PressCtrl(char key) const {
    // GTK takes no key bindings from the keys wtype makes up.
    if (OnWayland()) {
        return false;
    }
    // wx key events carry the upper-case code for letters, so 'v' is awaited as 'V'. Event_Skip
    // lets each event go on to its normal handling, so watching does not swallow the key.
    struct KeySeen : wxEventFilter {
        int key;
        bool seen = false;
        explicit KeySeen(int key) : key(key) {}
        int FilterEvent(wxEvent& event) override {
            if (event.GetEventType() == wxEVT_KEY_UP &&
                static_cast<wxKeyEvent&>(event).GetKeyCode() == key) {
                seen = true;
            }
            return Event_Skip;
        }
    } filter(std::toupper(static_cast<unsigned char>(key)));
    // Added before the key is sent, so that an early event is not missed.
    wxEvtHandler::AddFilter(&filter);
    const testsupport::CommandResult pressed =
        ReadWithProgram(m_dir, std::string("xdotool key --clearmodifiers ctrl+") + key);
    // The key's release comes after its press has done its work.
    const bool arrived = pressed.exitCode == 0 && WaitFor([&] { return filter.seen; }, 5);
    // wx keeps only the pointer, so the filter must be removed before this local object goes away.
    wxEvtHandler::RemoveFilter(&filter);
    EXPECT_EQ(pressed.exitCode, 0) << "could not press Ctrl+" << key;
    EXPECT_TRUE(arrived) << "the window never had Ctrl+" << key;
    return true;
}

namespace {

// GTK puts an open menu in a toplevel window of its own, as that window's child, so the search
// goes through the toplevels. Only the list is freed; the windows in it belong to GTK.
bool MenuShown() {
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* w = windows; w != nullptr && !shown; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        shown =
            gtk_widget_get_visible(GTK_WIDGET(w->data)) && child != nullptr && GTK_IS_MENU(child);
    }
    g_list_free(windows);
    return shown;
}

}  // namespace

// The mnemonic is sent after the wait for the menu, since a letter sent too early would reach the
// field as text. Waiting for the menu to close shows that the choice was taken.
bool ClipboardWitness::ChooseFromFieldMenu(char mnemonic) const {
    if (OnWayland()) {
        return false;
    }
    const testsupport::CommandResult opened =
        ReadWithProgram(m_dir, "xdotool key --clearmodifiers shift+F10");
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_TRUE(WaitFor(MenuShown, 5)) << "the field's menu did not open";
    const testsupport::CommandResult chosen =
        ReadWithProgram(m_dir, std::string("xdotool key --clearmodifiers ") + mnemonic);
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_TRUE(WaitFor([] { return !MenuShown(); }, 5)) << "the field's menu stayed open";
    return true;
}

void ClipboardWitness::UserActs() const {
    if (!OnWayland()) {
        return;
    }
    // The compositor takes a selection only with the serial of an input
    // event the window has had, so the key must have arrived, however busy
    // the machine is, before the test copies.
    struct KeySeen : wxEventFilter {
        bool seen = false;
        int FilterEvent(wxEvent& event) override {
            if (event.GetEventType() == wxEVT_KEY_DOWN || event.GetEventType() == wxEVT_KEY_UP) {
                seen = true;
            }
            return Event_Skip;
        }
    } filter;
    wxEvtHandler::AddFilter(&filter);
    // wtype loses the first keys unless it waits a little after starting.
    const testsupport::CommandResult typed = ReadWithProgram(m_dir, "wtype -s 150 -k F24");
    // A failed wtype skips the wait, as no key would come.
    const bool arrived = typed.exitCode == 0 && WaitFor([&] { return filter.seen; }, 5);
    wxEvtHandler::RemoveFilter(&filter);
    ASSERT_EQ(typed.exitCode, 0) << "wtype failed";
    EXPECT_TRUE(arrived) << "the window never had the key";
    // The condition is never true, so this just runs for the 0.05 seconds.
    WaitFor([] { return false; }, 0.05);  // its release too
}

// The program is kept in m_copies because it must go on serving the text after this returns.
// printf %s adds no newline, so the text reads back equal. A failed assertion ends only this
// function, so callers have to check for fatal failures themselves.
void ClipboardWitness::Copy(const std::string& text, bool whileWeDoNothing) {
    // In the foreground, to be ended by its pid: it serves until then, or
    // until another owner takes the clipboard.
    m_copies.push_back(std::make_unique<testsupport::BackgroundProgram>(
        "printf %s " + testsupport::Quote(text) + " | " +
        (OnWayland() ? "wl-copy --foreground" : "xclip -quiet -i -selection clipboard") +
        " >/dev/null 2>&1"));
    if (!whileWeDoNothing) {
        ASSERT_TRUE(WaitFor([&] { return Read(TextTarget()).out == text; }))
            << "the other program did not take the clipboard";
        return;
    }
    // Asked of the display server alone, so this program hears nothing of it.
    const std::string read = "timeout 1 " + ReadCommand(TextTarget(), false) + " 2>/dev/null";
    bool taken = false;
    // At most 300 tries, each cut off after a second; there is no pause between them beyond the
    // command's own run time.
    for (int i = 0; i < 300 && !taken; ++i) {
        taken = testsupport::Run(read).out == text;
    }
    ASSERT_TRUE(taken) << "the other program did not take the clipboard";
}

}  // namespace guitest

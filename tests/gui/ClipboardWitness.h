#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/BackgroundProgram.h"
#include "support/TestSupport.h"

namespace guitest {

/// Another program's view of the clipboards on the display the toolkit
/// runs on: xclip on X11, wl-clipboard on Wayland.
class ClipboardWitness {
public:
    explicit ClipboardWitness(const testsupport::TempDir& dir) : m_dir(dir) {}

    static bool OnWayland();
    /// The text target programs ask for first on this display.
    static std::string TextTarget();
    /// Empty when the witness's programs are there, else what is missing.
    static std::string Missing();

    /// Reads `target` of the clipboard, or of PRIMARY.
    testsupport::CommandResult Read(const std::string& target, bool primary = false) const;
    /// The targets offered; none while nobody owns the selection.
    std::vector<std::string> Targets(bool primary = false) const;
    bool Offers(const std::string& target, bool primary = false) const;
    /// The clipboard's targets read at once, without a turn of our event
    /// loop, as another program sees them once ours has ended. An owner that
    /// no longer answers fails the test.
    std::vector<std::string> TargetsWhileWeDoNothing() const;
    /// Takes the clipboard with `text`, as a user's copy in another program
    /// does, and waits until it is there; `whileWeDoNothing`, without a turn
    /// of our event loop, so that this program has not heard of it yet.
    void Copy(const std::string& text, bool whileWeDoNothing = false);

    /// Types `text` into the focused field, as a user does, on Wayland
    /// only; false where it cannot.
    bool Type(const std::string& text) const;
    /// Presses `key` with Ctrl held on the focused window, as a user does,
    /// on X11 only; false where it cannot.
    bool PressCtrl(char key) const;
    /// Opens the focused field's own menu from the keyboard (Shift+F10) and
    /// chooses the item with `mnemonic`, on X11 only; false where it cannot.
    bool ChooseFromFieldMenu(char mnemonic) const;
    /// A key press that does nothing, as the one before a command: Wayland
    /// takes a selection only from a client with a fresh input event.
    void UserActs() const;

private:
    static std::string ReadCommand(const std::string& target, bool primary);
    static std::string TargetsCommand(bool primary);

    const testsupport::TempDir& m_dir;
    std::vector<std::unique_ptr<testsupport::BackgroundProgram>> m_copies;
};

}  // namespace guitest

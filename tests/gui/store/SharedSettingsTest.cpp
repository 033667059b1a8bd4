// Two windows on one settings file, and a settings file another program
// keeps locked: what each window's preferences and clicks store, and how
// long they keep the window waiting.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/spinctrl.h>
#include <wx/sstream.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/store/SettingsStore.h"
#include "support/BackgroundProgram.h"
#include "support/TestSupport.h"

using guitest::Click;
using guitest::GuiTest;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsTaken(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// What the settings file on disk holds for `key`, or "<absent>".
std::string OnDisk(const std::string& file, const char* key) {
    wxStringInputStream in(wxString::FromUTF8(testsupport::ReadFile(file)));
    wxFileConfig config(in);
    wxString value;
    return config.Read(key, &value) ? value.utf8_string() : "<absent>";
}

/// An open preferences dialog of the window whose store is `store`.
std::unique_ptr<PreferencesDialog> OpenPreferences(wxConfigBase* store) {
    wxConfigBase* const previous = wxConfigBase::Set(store);
    auto dialog = std::make_unique<PreferencesDialog>(nullptr, wxID_ANY, "Quorell Preferences");
    wxConfigBase::Set(previous);
    dialog->Show();
    return dialog;
}

template <class T>
T* Control(wxWindow* dialog, int id) {
    return wxStaticCast(dialog->FindWindow(id), T);
}

/// `flock FILE sleep 60`: another program keeping the settings file locked.
class HeldLock {
public:
    explicit HeldLock(const std::string& file)
        : m_file(file),
          // Its own group, killed whole: sleep inherits the locked file from flock.
          m_program(std::make_unique<testsupport::BackgroundProgram>(
              "exec /usr/bin/flock " + testsupport::Quote(file) + " /bin/sleep 60")) {
        // Held once a lock of our own is refused.
        for (int i = 0; m_program->Started() && i < 500 && !m_held; ++i) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            m_held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!m_held) {
                ::usleep(10000);
            }
        }
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool Held() const { return m_held; }
    void Release() {
        if (m_program != nullptr) {
            m_program.reset();
            // sleep is not our child: the lock is gone only once it has died too.
            for (int i = 0; m_held && i < 500; ++i) {
                const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
                m_held = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
                if (fd >= 0) {
                    ::close(fd);
                }
                if (m_held) {
                    ::usleep(10000);
                }
            }
        }
    }

private:
    std::string m_file;
    std::unique_ptr<testsupport::BackgroundProgram> m_program;
    bool m_held = false;
};

class SharedSettingsTest : public GuiTest {};

struct TwoWindowsCase {
    const char* name;
    /// What the user changes in window A's dialog before its OK; null: nothing.
    void (*changeInA)(wxWindow* dialog);
    const char* clearSecondsAfter;
    const char* uppercaseAfter;
};

class TwoWindows : public SharedSettingsTest, public testing::WithParamInterface<TwoWindowsCase> {};

// A and B both open their preferences; B stores a clearing time of 5, then A
// presses OK.
TEST_P(TwoWindows, OkStoresOnlyWhatThatWindowChanged) {
    const TwoWindowsCase& c = GetParam();
    wxConfigBase* const storeA = wxConfigBase::Get(false);
    ASSERT_NE(storeA, nullptr);
    SettingsStore storeB(SettingsStore::DefaultUserFile(), SystemFile());

    auto dialogA = OpenPreferences(storeA);
    auto dialogB = OpenPreferences(&storeB);
    EXPECT_EQ(Control<wxSpinCtrl>(dialogA.get(), ID_CLEAR_CLIPBOARD_SECONDS)->GetValue(), 60);

    Control<wxSpinCtrl>(dialogB.get(), ID_CLEAR_CLIPBOARD_SECONDS)->SetValue(5);
    Click(dialogB->FindWindow(wxID_OK));
    ASSERT_EQ(OnDisk(UserFile(), Setting::kClearClipboardSeconds.key), "5");

    if (c.changeInA != nullptr) {
        c.changeInA(dialogA.get());
    }
    Click(dialogA->FindWindow(wxID_OK));
    EXPECT_EQ(OnDisk(UserFile(), Setting::kClearClipboardSeconds.key), c.clearSecondsAfter);
    EXPECT_EQ(OnDisk(UserFile(), Setting::kUseUppercase.key), c.uppercaseAfter);
    // Keys neither window changed are not written at all.
    EXPECT_EQ(OnDisk(UserFile(), Setting::kPrintSize.key), "<absent>");
    EXPECT_EQ(OnDisk(UserFile(), Setting::kCharactersExcludedFromPasswordGeneration.key),
              "<absent>");
    EXPECT_TRUE(m_log->Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, TwoWindows,
    testing::Values(
        TwoWindowsCase{"Untouched", nullptr, "5", "<absent>"},
        TwoWindowsCase{"OtherKeyChanged",
                       [](wxWindow* dialog) {
                           Control<wxCheckBox>(dialog, ID_USE_UPPERCASE)->SetValue(false);
                       },
                       "5", "0"},
        // The same key: the later OK wins, as the later writer of a key does.
        TwoWindowsCase{"SameKeyChanged",
                       [](wxWindow* dialog) {
                           Control<wxSpinCtrl>(dialog, ID_CLEAR_CLIPBOARD_SECONDS)->SetValue(30);
                       },
                       "30", "<absent>"},
        // Changed and changed back is no change.
        TwoWindowsCase{"ChangedBack",
                       [](wxWindow* dialog) {
                           auto* spin = Control<wxSpinCtrl>(dialog, ID_CLEAR_CLIPBOARD_SECONDS);
                           spin->SetValue(30);
                           spin->SetValue(60);
                       },
                       "5", "<absent>"}),
    [](const testing::TestParamInfo<TwoWindowsCase>& info) { return info.param.name; });

const char* const kNotSavedYet = "Settings are not saved yet";

std::size_t NotSavedMessages(const testsupport::LogRecorder& log) {
    std::size_t count = 0;
    for (const wxString& message : log.Errors()) {
        count += message.StartsWith(kNotSavedYet) ? 1 : 0;
    }
    return count;
}

TEST_F(SharedSettingsTest, HeldLockNeverHoldsTheWindowAndTheChangesFollowOnceItFrees) {
    OpenFrame();
    HeldLock lock(UserFile());
    ASSERT_TRUE(lock.Held());

    auto dialog = OpenPreferences(wxConfigBase::Get(false));
    Control<wxSpinCtrl>(dialog.get(), ID_CLEAR_CLIPBOARD_SECONDS)->SetValue(7);
    Control<wxCheckBox>(dialog.get(), ID_USE_PUNCTUATION)->SetValue(false);
    const double ok = SecondsTaken([&] { Click(dialog->FindWindow(wxID_OK)); });
    EXPECT_LT(ok, 0.5) << "the OK held the window";
    EXPECT_EQ(NotSavedMessages(*m_log), 1u);
    EXPECT_EQ(OnDisk(UserFile(), Setting::kClearClipboardSeconds.key), "<absent>");
    // This window goes on with what the user chose.
    EXPECT_EQ(wxConfigBase::Get()->ReadLong(Setting::kClearClipboardSeconds.key, 60), 7);

    for (int i = 0; i < 5; ++i) {
        const double reveal = SecondsTaken([&] { Click(m_frame->FindWindow(ID_REVEAL_BUTTON)); });
        EXPECT_LT(reveal, 0.1) << "click " << i << " held the window";
    }
    EXPECT_EQ(NotSavedMessages(*m_log), 1u) << "said once, not at every click";

    // The next change after the lock is gone stores them all.
    lock.Release();
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    EXPECT_EQ(OnDisk(UserFile(), Setting::kClearClipboardSeconds.key), "7");
    EXPECT_EQ(OnDisk(UserFile(), Setting::kUsePunctuation.key), "0");
    // Six clicks from the default: shown again.
    EXPECT_EQ(OnDisk(UserFile(), Setting::kPasswordRevealed.key), "0");
    EXPECT_EQ(NotSavedMessages(*m_log), 1u);
}

TEST_F(SharedSettingsTest, ChangesHeldByALockAreSavedAtExitOnceItFrees) {
    {
        HeldLock lock(UserFile());
        ASSERT_TRUE(lock.Held());
        auto dialog = OpenPreferences(wxConfigBase::Get(false));
        Control<wxSpinCtrl>(dialog.get(), ID_CLEAR_CLIPBOARD_SECONDS)->SetValue(9);
        Click(dialog->FindWindow(wxID_OK));
        EXPECT_EQ(OnDisk(UserFile(), Setting::kClearClipboardSeconds.key), "<absent>");
    }
    delete wxConfigBase::Set(nullptr);
    EXPECT_EQ(OnDisk(UserFile(), Setting::kClearClipboardSeconds.key), "9");
}

}  // namespace

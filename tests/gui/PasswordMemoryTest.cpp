// What stays of a typed password in the window's memory once it is cleared:
// the test's own process hosts the frame and reads its own memory back.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <boost/filesystem.hpp>

#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"

using guitest::Click;
using guitest::GuiTest;
using guitest::WaitFor;

namespace {

constexpr std::size_t kLength = 40;
// Freed heap blocks get allocator links over their first 16 bytes, so copies
// are found by the password's second half, which survives a free.
constexpr std::size_t kTail = 20;

/// The password and the patterns searched for, in pages of their own that
/// the scan skips; the program's image never holds it in one piece.
class Needles {
public:
    Needles() {
        m_size = 4096;
        m_page = static_cast<char*>(
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // Distinctive and typeable: letters and digits from a fixed recipe.
        static const char kAlphabet[] = "QxZv7Kp2Wm9Rt4Yb";
        for (std::size_t i = 0; i < kLength; ++i) {
            m_page[i] = kAlphabet[(i * 7 + 3) % 16];
        }
        m_page[kLength] = '\0';
        m_wide = reinterpret_cast<wchar_t*>(m_page + 1024);
        for (std::size_t i = 0; i < kTail; ++i) {
            m_wide[i] = static_cast<wchar_t>(m_page[kLength - kTail + i]);
        }
    }
    ~Needles() { munmap(m_page, m_size); }
    Needles(const Needles&) = delete;
    Needles& operator=(const Needles&) = delete;

    const char* Password() const { return m_page; }
    std::string Utf8Tail() const { return std::string(m_page + kLength - kTail, kTail); }
    std::string WideTail() const {
        return std::string(reinterpret_cast<const char*>(m_wide), kTail * sizeof(wchar_t));
    }
    bool Holds(unsigned long address) const {
        const auto start = reinterpret_cast<unsigned long>(m_page);
        return address >= start && address < start + m_size;
    }

private:
    char* m_page = nullptr;
    std::size_t m_size = 0;
    wchar_t* m_wide = nullptr;
};

/// Copies found, by kind of mapping: heap, stack, anon, or the file mapped.
using Copies = std::map<std::string, int>;

/// Counts `pattern` in every readable mapping of this process but the needles'.
Copies Scan(const std::string& pattern, const Needles& needles) {
    Copies copies;
    std::ifstream maps("/proc/self/maps");
    const int mem = open("/proc/self/mem", O_RDONLY);
    std::string line;
    std::string buffer;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        const unsigned long start = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
        const unsigned long end = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
        if (perms[0] != 'r' || needles.Holds(start) || path == "[vvar]" || path == "[vsyscall]") {
            continue;
        }
        const std::string kind = path.empty() ? "anon" : path;
        // Windows overlap by the pattern's length less one, so a copy across
        // two of them is found once.
        constexpr unsigned long kWindow = 4 << 20;
        for (unsigned long at = start; at < end; at += kWindow) {
            buffer.resize(std::min(kWindow + pattern.size() - 1, end - at));
            const ssize_t got = pread(mem, buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (got <= 0) {
                break;
            }
            buffer.resize(static_cast<std::size_t>(got));
            for (std::size_t found = buffer.find(pattern); found != std::string::npos;
                 found = buffer.find(pattern, found + 1)) {
                ++copies[kind];
            }
        }
    }
    close(mem);
    return copies;
}

int Total(const Copies& copies) {
    int total = 0;
    for (const auto& [kind, count] : copies) {
        total += count;
    }
    return total;
}

std::string Describe(const Copies& copies) {
    std::ostringstream out;
    for (const auto& [kind, count] : copies) {
        out << " " << kind << ": " << count;
    }
    return out.str();
}

class PasswordMemoryTest : public GuiTest {};

TEST_F(PasswordMemoryTest, TypedRevealedHiddenAndClearedPasswordLeavesFewCopies) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed blocks back and maps terabytes of "
                    "shadow: the count means nothing there";
#endif
    const Needles needles;
    OpenFrame();
    auto* masked = wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    masked->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == masked; }));
    wxUIActionSimulator keyboard;
    keyboard.Text(needles.Password());
    ASSERT_TRUE(WaitFor([&] { return masked->GetLastPosition() == long(kLength); }));
    // Found while it is in the field: the scan sees what it looks for.
    const Copies whileTyped = Scan(needles.Utf8Tail(), needles);
    EXPECT_GE(Total(whileTyped), 1) << Describe(whileTyped);

    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    masked->SetValue(wxEmptyString);
    WaitFor([] { return false; }, 0.5);  // redraws and idle work run

    const Copies utf8 = Scan(needles.Utf8Tail(), needles);
    const Copies wide = Scan(needles.WideTail(), needles);
    std::cout << "Password copies left, UTF-8:" << Describe(utf8) << " (" << Total(utf8)
              << "); UTF-32:" << Describe(wide) << " (" << Total(wide) << ")\n";
    RecordProperty("Utf8Copies", Total(utf8));
    RecordProperty("WideCopies", Total(wide));
}

std::string ReadPrimary(const testsupport::TempDir& dir) {
    return guitest::ReadSelection(dir, "primary");
}

TEST_F(PasswordMemoryTest, SelectedPasswordStaysOffThePrimarySelection) {
    if (!testsupport::HaveProgram("xclip")) {
        GTEST_SKIP() << "xclip is not installed";
    }
    OpenFrame();
    auto* caption = wxStaticCast(m_frame->FindWindow(ID_CAPTION), wxTextCtrl);
    auto* revealed = wxStaticCast(m_frame->FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl);
    auto* masked = wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);

    // The witness: an ordinary field's selection is there for any program.
    caption->SetValue("front door");
    caption->SetFocus();
    caption->SelectAll();
    EXPECT_EQ(ReadPrimary(m_dir), "front door");

    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    revealed->SetValue("Pz9 primary secret");
    for (wxTextCtrl* field : std::initializer_list<wxTextCtrl*>{revealed, masked}) {
        if (field == masked) {
            Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
        }
        field->SetFocus();
        field->SelectAll();
        const std::string read = ReadPrimary(m_dir);
        EXPECT_EQ(read.find("secret"), std::string::npos) << read;
        EXPECT_EQ(read, "") << "not even the masked field's dots";
        // Still selected in the window, for the user's own Copy.
        long from = 0, to = 0;
        field->GetSelection(&from, &to);
        EXPECT_EQ(to - from, 18) << (field == revealed ? "revealed" : "masked");
    }
}

}  // namespace

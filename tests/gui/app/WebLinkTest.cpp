// Where "Open Kestrovane Website" and the about box's link lead: without a web
// site named by the build, to the user guide beside the program, and the
// command hands that address to the desktop's browser.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <wx/filename.h>

#include "gui/GuiTestSupport.h"
#include "gui/app/AboutInfo.h"
#include "gui/app/MakerInfo.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/panel/MainPanelLayout.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class WebLinkTest : public guitest::GuiTest {
protected:
    void SetUp() override {
        if (*kMakerWebSite != '\0') {
            GTEST_SKIP() << "this build links to " << kMakerWebSite;
        }
        guitest::GuiTest::SetUp();
    }
};

TEST_F(WebLinkTest, LinkIsAFileUrlOfTheGuideBesideTheProgram) {
    const wxString url = MakerWebSite();
    ASSERT_TRUE(url.StartsWith("file:///")) << url;
    const wxFileName guide = wxFileName::URLToFileName(url);
    ASSERT_TRUE(guide.FileExists()) << guide.GetFullPath();
    EXPECT_EQ(guide.GetFullName(), "guide.html");
    // Tests run two folders below the build's top, as the window does.
    EXPECT_EQ(guide.GetFullPath(), wxFileName(QUORELL_BUILD_GUIDE).GetFullPath());
    EXPECT_NE(ReadFile(std::string(guide.GetFullPath().fn_str())).find("<title>Quorell"),
              std::string::npos);
    EXPECT_EQ(MakeAboutInfo().GetWebSiteURL(), url);
}

const char kDefaults[] =
    "[Default Applications]\ntext/html=quorell-test-browser.desktop\n"
    "x-scheme-handler/file=quorell-test-browser.desktop\n";

class GuideOpenedTest : public WebLinkTest {
protected:
    /// A browser of the test's own, the desktop's default for HTML pages,
    /// that writes down the address it was given. One for all the tests:
    /// the desktop's list of programs is read once a process.
    static void SetUpTestSuite() {
        s_browser = std::make_unique<testsupport::TempDir>();
        const std::string seen = s_browser->File("seen.txt");
        const std::string browser = s_browser->File("browser.sh");
        WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + seen + ".part' && mv '" + seen +
                               ".part' '" + seen + "'\n");
        chmod(browser.c_str(), 0700);
        std::filesystem::create_directories(s_browser->File("data/applications"));
        WriteFile(s_browser->File("data/applications/quorell-test-browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser +
                      " %u\nMimeType=text/html;x-scheme-handler/file;\n");
        WriteFile(s_browser->File("data/applications/mimeapps.list"), kDefaults);
    }
    static void TearDownTestSuite() { s_browser.reset(); }

    void SetUp() override {
        WebLinkTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::filesystem::remove(m_seen);
        std::filesystem::create_directories(m_dir.File("config"));
        WriteFile(m_dir.File("config/mimeapps.list"), kDefaults);
        const std::string data = s_browser->File("data");
        m_dataHome.emplace("XDG_DATA_HOME", data.c_str());
        m_dataDirs.emplace("XDG_DATA_DIRS", data.c_str());
    }

    /// Waits for the browser and expects it to have been given the guide.
    void ExpectGuideOpened() {
        ASSERT_TRUE(guitest::WaitFor([&] { return wxFileName::FileExists(m_seen); }, 20.0))
            << "no browser was started";
        std::string opened = ReadFile(m_seen);
        ASSERT_FALSE(opened.empty());
        opened.pop_back();
        const wxFileName page = wxFileName::URLToFileName(wxString::FromUTF8(opened));
        EXPECT_EQ(page.GetFullPath(), wxFileName(QUORELL_BUILD_GUIDE).GetFullPath()) << opened;
        EXPECT_TRUE(m_log->Errors().empty());
    }

    static std::unique_ptr<testsupport::TempDir> s_browser;
    const std::string m_seen = s_browser->File("seen.txt");
    std::optional<testsupport::ScopedEnv> m_dataHome, m_dataDirs;
};

std::unique_ptr<testsupport::TempDir> GuideOpenedTest::s_browser;

TEST_F(GuideOpenedTest, CommandOpensTheGuideInTheDesktopsBrowser) {
    OpenFrame();
    Command(ID_OPEN_WEBSITE);
    ExpectGuideOpened();
}

TEST_F(GuideOpenedTest, F1OpensTheGuideAsHelpsItemDoes) {
    if (!testsupport::HaveProgram("xdotool")) {
        GTEST_SKIP() << "xdotool is needed";
    }
    OpenFrame();
    m_frame->Raise();  // the display's input focus comes with it
    wxWindow* field = m_frame->FindWindow(ID_CAPTION);
    field->SetFocus();
    ASSERT_TRUE(guitest::WaitFor([&] { return wxWindow::FindFocus() == field; }));
    guitest::PressKeys("F1");
    ExpectGuideOpened();
}

}  // namespace

// Where "Open Kestrovane Website" and the about box's link lead: without a web
// site named by the build, to the user guide beside the program, and the
// command hands that address to the desktop's browser.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <wx/filename.h>

#include "gui/GuiTestSupport.h"
#include "gui/app/AboutInfo.h"
#include "gui/app/MakerInfo.h"
#include "gui/app/QuorellMainFrame.h"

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

TEST_F(WebLinkTest, CommandOpensTheGuideInTheDesktopsBrowser) {
    // A browser of the test's own, the desktop's default for HTML pages, that
    // writes down the address it was given.
    const std::string seen = m_dir.File("seen.txt");
    const std::string browser = m_dir.File("browser.sh");
    WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + seen + ".part' && mv '" + seen +
                           ".part' '" + seen + "'\n");
    ASSERT_EQ(chmod(browser.c_str(), 0700), 0);
    const std::string data = m_dir.File("data");
    std::filesystem::create_directories(data + "/applications");
    WriteFile(data + "/applications/quorell-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser +
                  " %u\nMimeType=text/html;x-scheme-handler/file;\n");
    std::filesystem::create_directories(m_dir.File("config"));
    WriteFile(m_dir.File("config/mimeapps.list"),
              "[Default Applications]\ntext/html=quorell-test-browser.desktop\n"
              "x-scheme-handler/file=quorell-test-browser.desktop\n");
    const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
    const testsupport::ScopedEnv dataDirs("XDG_DATA_DIRS", data.c_str());

    OpenFrame();
    Command(ID_OPEN_WEBSITE);
    ASSERT_TRUE(guitest::WaitFor([&] { return wxFileName::FileExists(seen); }, 20.0))
        << "no browser was started";
    std::string opened = ReadFile(seen);
    ASSERT_FALSE(opened.empty());
    opened.pop_back();
    const wxFileName page = wxFileName::URLToFileName(wxString::FromUTF8(opened));
    EXPECT_EQ(page.GetFullPath(), wxFileName(QUORELL_BUILD_GUIDE).GetFullPath()) << opened;
    EXPECT_TRUE(m_log->Errors().empty());
}

}  // namespace

/*
 * Checks how URLs, files, folders and applications are handed to the desktop. Fake handlers,
 * shared by the tests, record what they receive as lines. A test notes the line count, makes its
 * call, then compares the lines that came after, so what earlier tests left behind does not
 * matter. Revealing a file is checked against a fake file manager on the bus first, and then
 * without it.
 */
#include "Platform/Workspace/Workspace.hpp"

#include "TestSupport/FakeBusService.hpp"
#include "TestSupport/FakeDesktopHandlers.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::Workspace::URLSource;
using testsupport::FakeDesktopHandlers;

// The scheme keeps the case it was written in, so HTTP stays HTTP and callers must compare without
// regard to case. A colon alone is not enough: in /tmp/a:b a slash comes before it, and 1abc
// starts with a digit, so neither has a scheme.
TEST(Workspace, URLSchemeIsTheRFCSchemeBeforeTheFirstColon) {
  struct Case {
    const char* text;
    std::optional<std::string> scheme;
  } cases[] = {
      {"https://example.com/a", "https"},
      {"HTTP://example.com", "HTTP"},
      {"mailto:someone@example.com", "mailto"},
      {"x-my.app+1:go", "x-my.app+1"},
      {"C:/folder", "C"},  // a scheme of one letter: the caller decides what that means
      {"/tmp/a:b", std::nullopt},
      {"~/Documents", std::nullopt},
      {"Calculator", std::nullopt},
      {"1abc:x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Workspace::urlScheme(c.text), c.scheme) << c.text;
}

TEST(Workspace, WebURLGoesToTheDefaultHandler) {
  auto& desktop = FakeDesktopHandlers::shared();
  auto before = desktop.lines().size();
  EXPECT_TRUE(platform::Workspace::openURL("https://example.com/page?q=1", URLSource::outsideInput));
  EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{"https://example.com/page?q=1"});
}

TEST(Workspace, OutsideInputMayOpenOnlyWebAndFileURLs) {
  auto& desktop = FakeDesktopHandlers::shared();
  // The count is taken before the refused calls as well, so a line caused by either of them would
  // break the exact match at the end. The upper-case variant shows that the refusal does not
  // depend on case.
  auto before = desktop.lines().size();
  EXPECT_FALSE(platform::Workspace::openURL("zzcustom:do-something", URLSource::outsideInput));
  EXPECT_FALSE(platform::Workspace::openURL("ZZCUSTOM:do-something", URLSource::outsideInput));
  // The same URL written by the workflow's author is handed on.
  EXPECT_TRUE(platform::Workspace::openURL("zzcustom:author-wrote-this", URLSource::trusted));
  EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{"zzcustom:author-wrote-this"});
}

TEST(Workspace, URLWithoutHandlerOrSchemeIsNotOpened) {
  // Called only for its effect; the returned object is not needed because nothing should be
  // opened.
  FakeDesktopHandlers::shared();
  EXPECT_FALSE(platform::Workspace::openURL("zznohandler:x", URLSource::trusted));
  EXPECT_FALSE(platform::Workspace::openURL("no scheme here", URLSource::trusted));
}

TEST(Workspace, ExistingFolderOpensWithItsDefaultApplication) {
  auto& desktop = FakeDesktopHandlers::shared();
  auto folder = desktop.home() / "Some Folder";
  fs::create_directories(folder);
  auto before = desktop.lines().size();
  EXPECT_TRUE(platform::Workspace::openFile(folder));
  auto opened = desktop.waitForLinesAfter(before);
  ASSERT_EQ(opened.size(), 1u);
  // Handlers get a file URL or a path, whichever they declare; both name the folder.
  EXPECT_TRUE(opened[0] == folder.string() || opened[0] == "file://" + desktop.home().string() + "/Some%20Folder")
      << opened[0];
}

TEST(Workspace, ApplicationsLaunchByDesktopIdOrNameIgnoringCase) {
  auto& desktop = FakeDesktopHandlers::shared();
  for (const char* name : {"zz-test-app", "ZZ-Test-App", "ZZ Test App", "zz test app"}) {
    // Counted anew on each pass, since each launch writes the same line and only the new one may
    // be compared.
    auto before = desktop.lines().size();
    EXPECT_TRUE(platform::Workspace::openApplication(name)) << name;
    EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{"app-launched"}) << name;
  }
  EXPECT_FALSE(platform::Workspace::openApplication("No Such Application 42"));
  EXPECT_FALSE(platform::Workspace::openApplication(""));
}

// One test for both paths, so that no other test of the session owns the file
// manager's name while the fallback is checked.
TEST(WorkspaceDesktop, RevealAsksTheFileManagerElseOpensTheParentFolder) {
  auto& desktop = FakeDesktopHandlers::shared();
  auto file = desktop.home() / "Reports" / "q3.pdf";
  testsupport::writeText(file, "x");
  {
    // The fake lives only inside this block, so the second reveal below runs after it is gone and
    // has to take the fallback.
    testsupport::FakeBusService fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                            testsupport::kFileManagerXml,
                                            [](const std::string&, GVariant*) -> GVariant* { return nullptr; });
    EXPECT_TRUE(platform::Workspace::revealInFileManager(file));
    auto calls = fileManager.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "ShowItems");
    gchar* printed = g_variant_print(calls[0].parameters, FALSE);
    // The printed form covers both arguments at once: a list with one file URI and an empty
    // string. The URI is joined without escaping, so the path must not contain characters that a
    // URI would escape.
    EXPECT_EQ(std::string(printed), "(['file://" + file.string() + "'], '')");
    g_free(printed);
  }
  auto before = desktop.lines().size();
  EXPECT_TRUE(platform::Workspace::revealInFileManager(file));
  auto opened = desktop.waitForLinesAfter(before);
  ASSERT_EQ(opened.size(), 1u);
  // The fallback opens the Reports folder, not q3.pdf itself.
  EXPECT_TRUE(opened[0] == file.parent_path().string() || opened[0] == "file://" + file.parent_path().string())
      << opened[0];
}

}  // namespace

/*
 * Checks the clipboard from the receiving side: text is written through the platform class and
 * read back by a separate xclip process. The desktop tests hold a clipboard lock for their whole
 * length, because the clipboard is shared by everything on the display. The remaining tests change
 * DISPLAY and expect an error whose text names the cause.
 */
#include "Platform/Workspace/Pasteboard.hpp"

#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Another program pasting: xclip asks the clipboard's owner for UTF-8 text.
std::string pasteWithXclip(const char* target = "UTF8_STRING") {
  // The single quotes keep the shell from ending the command at the semicolon in a target such as
  // text/plain;charset=utf-8.
  return testsupport::commandOutput(std::string("xclip -o -selection clipboard -t '") + target + "' 2>/dev/null");
}

TEST(PasteboardDesktop, TextIsPastedBackByAnotherProgram) {
  testsupport::ClipboardTestLock lock;
  const std::string text = "Fatura Q3 — çalışma ✓\nsecond line";
  platform::Pasteboard::writeString(text);
  EXPECT_EQ(pasteWithXclip(), text);
  EXPECT_EQ(pasteWithXclip("text/plain;charset=utf-8"), text);

  platform::Pasteboard::writeString("replaced");
  EXPECT_EQ(pasteWithXclip(), "replaced");
}

TEST(PasteboardDesktop, TextOutlivesTheProcessThatWroteIt) {
  testsupport::ClipboardTestLock lock;
  // An X selection is served by a living client, so this paste succeeds only if something still
  // answers for the text after the child is gone.
  ASSERT_TRUE(testsupport::runInChildProcess(
      [] { platform::Pasteboard::writeString("written by a process that has exited"); }));
  EXPECT_EQ(pasteWithXclip(), "written by a process that has exited");
}

TEST(Pasteboard, NoDisplayFailsClearly) {
  testsupport::ScopedEnv display("DISPLAY", std::nullopt);
  try {
    platform::Pasteboard::writeString("x");
    FAIL() << "writing without a display succeeded";
  } catch (const platform::Pasteboard::PasteboardError& error) {
    EXPECT_NE(std::string(error.what()).find("DISPLAY is not set"), std::string::npos) << error.what();
  }
}

TEST(Pasteboard, UnreachableDisplayFailsClearly) {
  testsupport::ScopedEnv display("DISPLAY", ":987");
  try {
    platform::Pasteboard::writeString("x");
    FAIL() << "writing to a display that does not exist succeeded";
  } catch (const platform::Pasteboard::PasteboardError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot open the X display ':987'"), std::string::npos) << error.what();
  }
}

}  // namespace

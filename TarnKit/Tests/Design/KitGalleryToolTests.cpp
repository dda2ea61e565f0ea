// The gallery as a person runs it, offscreen: `kit-gallery --png DIR --only
// TEXT`. A filter that matches no entry is named and fails, rendering nothing;
// one that matches renders those entries alone.
#include "Gallery.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace tarnkit {
namespace {

namespace fs = std::filesystem;

std::set<std::string> renderedFiles(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

TEST(KitGalleryTool, AFilterThatMatchesNoEntryIsNamedAndFails) {
  const std::string first = kitgallery::galleryEntries().front().name;
  struct Case {
    std::string only;
    int status;
    std::set<std::string> rendered;
    std::string firstError;  // the start of standard error
  };
  const std::vector<Case> cases{
      {"no-such-entry", 2, {}, "kit-gallery: no entry's name contains 'no-such-entry' (--only)\n"},
      {first, 0, {first + ".png"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.only);
    testsupport::TempDir dir;
    const fs::path out = dir / "png";
    const auto ran =
        TarnProcessRunner::run({.executable = KIT_GALLERY,
                                .arguments = {"--png", out.string(), "--only", c.only},
                                .environment = std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"}},
                                .captureFullStdout = true});
    EXPECT_EQ(ran.exitCode, c.status) << ran.stdoutString() << ran.stderrString();
    EXPECT_TRUE(ran.stderrString().starts_with(c.firstError)) << ran.stderrString();
    EXPECT_EQ(renderedFiles(out), c.rendered);
  }
}

}  // namespace
}  // namespace tarnkit

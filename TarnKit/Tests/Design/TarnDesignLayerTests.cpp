// The design system sits below the kit's views: nothing in Design/ may include a
// header of UI/, or the views' helpers would be dragged into every user of a
// glass component.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(TarnDesignLayer, DesignIncludesNothingFromTheViews) {
  const fs::path design = fs::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit/Sources/TarnKit/Design";
  ASSERT_TRUE(fs::is_directory(design));
  std::vector<std::string> offenders;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(design)) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".hpp") continue;
    ++files;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("#include \"TarnKit/UI/"))
        offenders.push_back(fs::relative(entry.path(), design).string() + ": " + line);
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_EQ(offenders, std::vector<std::string>{});
}

}  // namespace

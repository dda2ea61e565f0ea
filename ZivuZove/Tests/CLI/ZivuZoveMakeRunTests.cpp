// The README's first command, `make run ARGS='…'`, builds what it runs: the
// command and what the command needs, not the tests, benchmarks and tools that
// `make test` builds. Asked of make and ninja themselves: make prints the
// recipe it would run, and ninja lists every command that building the targets
// of that recipe takes.
#include "TarnKit/System/TarnProcessRunner.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

std::vector<std::string> makeRunWordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The targets of each "cmake --build" line make would run; a line that names
// none builds "all".
std::vector<std::string> makeRunBuildTargets(const std::string& recipe) {
  std::vector<std::string> targets;
  std::istringstream lines(recipe);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = makeRunWordsOf(line);
    if (words.size() < 2 || words[1] != "--build") continue;
    bool named = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (words[i] != "--target" && words[i] != "-t") continue;
      for (++i; i < words.size() && words[i].front() != '-'; ++i) targets.push_back(words[i]);
      named = true;
    }
    if (!named) targets.push_back("all");
  }
  return targets;
}

TEST(CLIInstall, MakeRunBuildsTheCommandAndNotTheTests) {
  auto recipe = tarnkit::TarnProcessRunner::run(
      {.executable = "/usr/bin/make",
       .arguments = {"-n", "--no-print-directory", "-C", ZIVUZOVE_SOURCE_ROOT, "run",
                     std::string("BUILD_DIR=") + ZIVUZOVE_BUILD_DIR, "ARGS=--help"},
       // Not the flags of a make that runs the tests (make test).
       .environment = std::map<std::string, std::string>{{"MAKEFLAGS", ""}, {"MFLAGS", ""}},
       .captureFullStdout = true});
  ASSERT_EQ(recipe.exitCode, 0) << recipe.stdoutString() << recipe.stderrString();
  // The build's own lines go to standard error, so that standard output holds
  // only what the command prints.
  const std::vector<std::string> targets = makeRunBuildTargets(recipe.stderrString());
  ASSERT_FALSE(targets.empty()) << "make run builds nothing:\n" << recipe.stdoutString() << recipe.stderrString();
  EXPECT_NE(recipe.stdoutString().find("ZivuZove/zivuzove --help"), std::string::npos) << recipe.stdoutString();

  std::vector<std::string> arguments = {"-C", ZIVUZOVE_BUILD_DIR, "-t", "commands"};
  arguments.insert(arguments.end(), targets.begin(), targets.end());
  auto commands = tarnkit::TarnProcessRunner::run(
      {.executable = "/usr/bin/ninja", .arguments = arguments, .captureFullStdout = true});
  ASSERT_EQ(commands.exitCode, 0) << commands.stderrString();
  const std::string all = commands.stdoutString();
  EXPECT_NE(all.find("-o ZivuZove/zivuzove "), std::string::npos) << "the command is not built";
  // What the command never runs: test programs, benchmarks, the gallery and
  // other tools, and the kit's Qt views.
  for (const char* unneeded : {"_tests", "/bench/", "bench_", "/tools/", "kit-gallery", "tarnkit_ui", "test_support"}) {
    const std::size_t at = all.find(unneeded);
    if (at == std::string::npos) continue;
    const std::size_t from = all.rfind('\n', at) + 1;
    ADD_FAILURE() << "make run builds " << unneeded << ":\n" << all.substr(from, 300);
  }
}

}  // namespace
}  // namespace zivuzove

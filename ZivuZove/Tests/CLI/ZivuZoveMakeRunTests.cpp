// The README's first command, `make run ARGS='…'`, builds what it runs: the
// command and what the command needs, not the tests, benchmarks and tools that
// `make test` builds. Asked of make and ninja themselves: make prints the
// recipe it would run, and ninja lists every command that building the targets
// of that recipe takes.
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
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

// `make run` asks scripts/install-deps every time, so that a fresh machine gets
// what it needs: it installs only the packages dpkg does not have installed,
// and nothing (no apt-get at all) when every one is there. Here dpkg-query and
// apt-get are stand-ins on PATH: dpkg-query answers "installed" for every
// package but the ones a case names, and apt-get writes down what it was asked.
TEST(CLIInstall, InstallDepsInstallsOnlyWhatIsMissing) {
  testsupport::TempDir dir;
  const std::filesystem::path bin = dir / "bin";
  std::filesystem::create_directories(bin);
  auto script = [&](const std::string& name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/bash\n" << body;
    ::chmod((bin / name).c_str(), 0755);
  };
  // The states are lines "name|abbreviated status|status"; an abbreviation of
  // "-" is a package dpkg does not know.
  script("dpkg-query", R"(format=""; names=()
for a in "$@"; do case $a in -W) ;; -f=*) format=${a#-f=} ;; -f) ;; *) names+=("$a") ;; esac; done
declare -A states=()
while IFS='|' read -r name abbrev status; do [ -n "$name" ] && states[$name]="$abbrev|$status"; done < "$FAKE_STATES"
rc=0
for n in "${names[@]}"; do
  state=${states[$n]:-"ii |install ok installed"}
  abbrev=${state%%|*}
  if [ "$abbrev" = "-" ]; then echo "dpkg-query: no packages found matching $n" >&2; rc=1; continue; fi
  out=${format//'${Package}'/$n}; out=${out//'${db:Status-Abbrev}'/$abbrev}; out=${out//'${Status}'/${state#*|}}
  printf '%b' "$out"
done
exit $rc
)");
  script("apt-get", "echo \"apt-get $*\" >> \"$FAKE_LOG\"\n");
  script("sudo", "exec \"$@\"\n");

  struct Case {
    std::string name;
    std::string states;
    std::string asked;  // of apt-get
  };
  const std::vector<Case> cases{
      {"every package installed", "", ""},
      {"one unknown to dpkg, one removed with its configuration left", "zsh|-|\njq|rc |deinstall ok config-files\n",
       "apt-get update -qq\napt-get install -y -qq --no-install-recommends zsh jq\n"},
      {"one held at its version", "cmake|hi |hold ok installed\n", ""},
      {"one unpacked but never configured", "cmake|iU |install ok unpacked\n",
       "apt-get update -qq\napt-get install -y -qq --no-install-recommends cmake\n"},
  };
  const char* path = std::getenv("PATH");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "states") << c.states;
    std::filesystem::remove(dir / "asked");
    auto ran = tarnkit::TarnProcessRunner::run(
        {.executable = std::string(ZIVUZOVE_SOURCE_ROOT) + "/scripts/install-deps",
         .environment =
             std::map<std::string, std::string>{{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                                                {"FAKE_STATES", (dir / "states").string()},
                                                {"FAKE_LOG", (dir / "asked").string()}},
         .captureFullStdout = true});
    EXPECT_EQ(ran.exitCode, 0) << ran.stdoutString() << ran.stderrString();
    std::ifstream asked(dir / "asked");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(asked), {}), c.asked);
  }
}

}  // namespace
}  // namespace zivuzove

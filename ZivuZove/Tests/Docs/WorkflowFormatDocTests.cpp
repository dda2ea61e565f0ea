// The page on writing workflows.json by hand is the only way to author a
// workflow here, so every example on it must read as what it claims to be, and
// the whole-file example must run.
#include "../Engine/EngineTestSupport.hpp"
#include "Platform/Json/Json.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Models/FlowAppSettings.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;

// One fenced JSON block of the page. Its type selects the reader the block is checked with, and
// its line number, counted from 1 at the opening fence, lets a failure point back into the page.
struct Example {
  std::string type;  // the word after "json" on the opening fence
  std::string text;
  int line = 0;
};

// Walks the page line by line, with `open` as the only state: null outside a JSON block, otherwise
// the block being filled. Fences of other languages match no branch and are passed over. A block
// that is never closed is still returned, with the text up to the end of the page.
std::vector<Example> jsonExamples(const std::string& markdown) {
  std::vector<Example> out;
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  // Points into `out`, which may reallocate when it grows. That is harmless here because a block
  // is added only while this is null, and the pointer is taken after the push.
  Example* open = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (open == nullptr && line.starts_with("```json")) {
      // The opening fence is seven characters and a space, so "```json step" gives "step" from
      // index 8. A bare "```json" gives an empty type, which the test below reports as unknown.
      out.push_back({.type = line.size() > 8 ? line.substr(8) : "", .text = {}, .line = number});
      open = &out.back();
    } else if (open != nullptr && line.starts_with("```")) {
      open = nullptr;
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  return out;
}

TEST(WorkflowFormatDoc, EveryExampleReadsAndEveryStepKindHasOne) {
  const fs::path page = fs::path(ZIVUZOVE_SOURCE_ROOT) / "docs" / "workflow-format.md";
  const auto examples = jsonExamples(testsupport::readText(page));
  ASSERT_FALSE(examples.empty());

  std::set<std::string> stepKinds;
  std::string wholeFile;
  for (const auto& example : examples) {
    SCOPED_TRACE("workflow-format.md line " + std::to_string(example.line) + " (" + example.type + ")");
    try {
      const platform::Json json = platform::parseJson(example.text);
      if (example.type == "workflows") {
        // An empty array would decode without error, so the list must also hold a workflow.
        EXPECT_FALSE(platform::decodeJson<std::vector<FlowWorkflow>>(json).empty());
        // With several examples of this type, the last one is the one run below.
        wholeFile = example.text;
      } else if (example.type == "trigger") {
        // The result is dropped on purpose: the check is that reading does not throw.
        FlowTrigger::fromJSON(json);
      } else if (example.type == "conditionGroup") {
        FlowConditionGroup::fromJSON(json);
      } else if (example.type == "settings") {
        EXPECT_EQ(FlowAppSettings::fromJSON(json), FlowAppSettings::defaults()) << "the example is not the defaults";
      } else if (example.type == "step") {
        // The set refuses a kind it already holds, so a repeated kind fails here. With the size
        // check after the loop, each kind must have exactly one example.
        EXPECT_TRUE(stepKinds.insert(std::string(FlowActionStep::fromJSON(json).kind.caseName())).second)
            << "a second example of one kind";
      } else {
        ADD_FAILURE() << "an example whose type the test does not know: '" << example.type << "'";
      }
    } catch (const platform::JsonDecodeError& e) {
      // A non-fatal failure, so the remaining examples are still read and reported in the same
      // run.
      ADD_FAILURE() << e.what();
    }
  }
  // The variant has one alternative per step kind, so adding a kind fails this until the page
  // shows an example of it.
  EXPECT_EQ(stepKinds.size(), std::variant_size_v<FlowActionKind::Value>);

  // The whole-file example, as the page says, runs from the command line.
  ASSERT_FALSE(wholeFile.empty());
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  const fs::path store = home.dataHome() / "Tarnhouse" / "ZivuZove";
  // The example is written to the store as it stands on the page, not re-encoded, so the command
  // reads the same text a user would paste.
  testsupport::writeText(store / "workflows.json", wholeFile);
  const auto result = tarnkit::TarnProcessRunner::run(
      {.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "tidy-reports"}, .workingDirectory = home.home()});
  EXPECT_EQ(result.exitCode, 0) << result.stdout << result.stderr;
  EXPECT_EQ(result.stderr, "");
  // An exit status of 0 alone would not show that the steps did anything; the folder in the
  // temporary home does.
  EXPECT_TRUE(fs::is_directory(home.home() / "Reports")) << result.stdout;
}

std::string page() { return testsupport::readText(fs::path(ZIVUZOVE_SOURCE_ROOT) / "docs" / "workflow-format.md"); }

// The section of the page under the heading `title`, up to the next heading of
// its level.
std::string section(const std::string& markdown, const std::string& title) {
  // The newlines on both sides make the title match a whole line, not a mention in running text. A
  // missing section comes back empty, which callers assert against.
  const std::size_t start = markdown.find("\n" + title + "\n");
  if (start == std::string::npos) return {};
  // For "## settings.json" the level is "## ". A "### " subheading does not match it, so
  // subsections stay inside the section.
  const std::string level = title.substr(0, title.find(' ') + 1);
  // The search starts at the newline that ends the heading, so the heading cannot end its own
  // section, yet one directly below it is still found.
  const std::size_t end = markdown.find("\n" + level, start + title.size() + 1);
  return markdown.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every ZIVUZOVE_ variable that a shell step's script sees is on the page, and
// the page names no other.
TEST(WorkflowFormatDoc, NamesEveryVariableAShellScriptSees) {
  testsupport::IsolatedHome home;
  auto context = enginetest::cliContext();
  context.file = FlowFileMetadata::make({.path = (home.home() / "a.txt").string()});
  auto e = enginetest::engine();
  const auto record =
      enginetest::run(e,
                      enginetest::workflow({enginetest::shell(
                          "env | grep -o '^ZIVUZOVE_[A-Z0-9_]*' | sort -u; : {{file.name}} {{workflow.id}}")}),
                      {.context = context})
          .record;
  ASSERT_TRUE(record.stepResults.at(0).succeeded) << record.stepResults[0].errorMessage.value_or("");
  std::set<std::string> seen;
  std::istringstream lines(record.stepResults[0].output);
  for (std::string line; std::getline(lines, line);) seen.insert(line);
  // Shows that the two placeholders after the no-op `:` reached the script as variables, so the
  // comparison below covers the numbered ones too.
  ASSERT_TRUE(seen.contains("ZIVUZOVE_TEMPLATE_2")) << record.stepResults[0].output;

  const std::string text = page();
  std::set<std::string> named;
  // The last character may not be an underscore, so a bare "ZIVUZOVE_" prefix in the text does not
  // count as a name.
  const std::regex variable("ZIVUZOVE_[A-Z0-9_]*[A-Z0-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), variable); it != std::sregex_iterator(); ++it)
    named.insert(it->str());
  EXPECT_EQ(named, seen);
}

// The dates the page names as read are read, and as one time; those it names as
// refused are refused; its first and last times that read are the reader's.
TEST(WorkflowFormatDoc, DatesReadAsThePageSays) {
  const std::string text = page();
  // These phrases cut the passage into accepted dates, refused dates and limits. Each search
  // starts at the previous hit, and a miss carries through to the assertion, so rewording the page
  // means changing them here.
  const std::size_t start = text.find("\nA date is ");
  const std::size_t refused = text.find("These do not read:", start);
  const std::size_t limits = text.find("and a time before", refused);
  const std::size_t end = text.find("\n\n", limits);
  ASSERT_TRUE(start != std::string::npos && refused != std::string::npos && limits != std::string::npos);
  auto datesIn = [&](std::size_t from, std::size_t to) {
    std::vector<std::string> dates;
    const std::string part = text.substr(from, to - from);
    // Only the day's shape is fixed; whatever follows up to the closing backtick is kept, so
    // malformed times are collected as well.
    const std::regex date("`([0-9]{4}-[0-9]{2}-[0-9]{2}[^`]*)`");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), date); it != std::sregex_iterator(); ++it)
      dates.push_back((*it)[1].str());
    return dates;
  };
  auto read = [](const std::string& date) -> std::optional<platform::Date> {
    try {
      return platform::decodeJson<platform::Date>(platform::Json(date));
    } catch (const platform::JsonDecodeError&) {
      return std::nullopt;
    }
  };

  const auto same = datesIn(start, refused);
  // The counts are pinned so that a date the pattern misses cannot drop out of the check
  // unnoticed.
  ASSERT_EQ(same.size(), 3u);
  for (const auto& date : same) EXPECT_EQ(read(date), read(same[0])) << date;
  // Three refused dates would also compare equal, as empty optionals, so one must really read.
  ASSERT_TRUE(read(same[0]));
  const auto wrong = datesIn(refused, limits);
  EXPECT_EQ(wrong.size(), 7u);
  for (const auto& date : wrong) EXPECT_FALSE(read(date)) << date;
  const auto ends = datesIn(limits, end);
  ASSERT_EQ(ends.size(), 2u);
  for (const auto& date : ends) ASSERT_TRUE(read(date)) << date;
  // One second outside either limit must be refused, which shows that the page gives the exact
  // ends of the range.
  EXPECT_FALSE(read(platform::formatISO8601(*read(ends[0]) - std::chrono::seconds(1))));
  EXPECT_FALSE(read(platform::formatISO8601(*read(ends[1]) + std::chrono::seconds(1))));
}

// The page's table of run statuses holds every status with the exit status the
// command ends with.
TEST(WorkflowFormatDoc, GivesEveryRunStatusItsExitStatus) {
  const std::string table = section(page(), "## Running a workflow");
  ASSERT_FALSE(table.empty());
  for (const auto status : platform::allCases<FlowRunStatus>()) {
    const std::string raw(platform::rawValue(status));
    SCOPED_TRACE(raw);
    const std::size_t row = table.find("\n| `" + raw + "` |");
    ASSERT_NE(row, std::string::npos);
    const std::string line = table.substr(row + 1, table.find('\n', row + 1) - row - 1);
    // Takes the last cell with its closing bar: "| `a` | 0 |" gives "0 |".
    const std::string exit = line.substr(line.rfind("| ", line.size() - 2) + 2);
    if (status == FlowRunStatus::succeeded || status == FlowRunStatus::dryRunCompleted) {
      EXPECT_EQ(exit, "0 |");
    } else if (status == FlowRunStatus::cancelled) {
      // Only the fixed part of the cell is compared, since what is added to 128 is not a single
      // number.
      EXPECT_TRUE(exit.starts_with("128 + ")) << line;
    } else {
      EXPECT_EQ(exit, "1 |");
    }
  }
}

// Every key of settings.json and every AI provider is described.
TEST(WorkflowFormatDoc, DescribesEveryKeyOfTheSettings) {
  const std::string settings = section(page(), "## settings.json");
  ASSERT_FALSE(settings.empty());
  // The keys come from the defaults as written out, so a new setting that appears there must be
  // described on the page.
  const platform::Json defaults = FlowAppSettings::defaults().toJSON();
  for (const auto& [key, value] : defaults.items()) {
    EXPECT_NE(settings.find("`" + key + "`"), std::string::npos) << key;
    if (value.is_object()) {
      for (const auto& [inner, ignored] : value.items())
        EXPECT_NE(settings.find("\n| `" + key + "` `" + inner + "` |"), std::string::npos) << key << "." << inner;
    }
  }
  for (const auto provider : platform::allCases<tarnkit::TarnAIProvider>())
    EXPECT_NE(settings.find("`\"" + std::string(platform::rawValue(provider)) + "\"`"), std::string::npos);
}

// As the page says of filters: their names without regard to case, and an
// unknown one leaves the value as it was.
TEST(WorkflowFormatDoc, FiltersBehaveAsThePageSays) {
  // Ties the checks below to the page's sentence, including its line break, so rewrapping that
  // paragraph fails here.
  ASSERT_NE(page().find("a filter name\nthat is none of these leaves the value unchanged"), std::string::npos);
  const auto context = enginetest::fixedContext("Tidy Reports");
  const auto zone = currentTimeZone();
  EXPECT_EQ(FlowTemplateEngine::render("{{workflow.name|nosuch}}", context, *zone), "Tidy Reports");
  EXPECT_EQ(FlowTemplateEngine::render("{{workflow.name|Slug}}", context, *zone), "tidy-reports");
}

}  // namespace
}  // namespace zivuzove

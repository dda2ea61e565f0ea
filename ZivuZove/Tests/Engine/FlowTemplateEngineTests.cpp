#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <memory>

namespace zivuzove {
namespace {

std::unique_ptr<icu::TimeZone> timeZone(const char* id) {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

// 9 March 2024, 07:05:03 in Istanbul (UTC+3) is 04:05:03 UTC.
platform::Date march9() { return platform::dateFromSeconds(1709957103.0); }

FlowExecutionContext contextWithFile() {
  FlowExecutionContext c;
  c.workflowID = *platform::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  c.workflowName = "Sort Downloads";
  c.file = FlowFileMetadata::make({.path = "/in/Q3 Report.final.pdf", .sizeBytes = 2048});
  c.clipboardText = "clip {{file.name}}";
  c.activeAppName = "Finder";
  c.environment = {{"HOME", "/home/tester"}, {"home", "lower"}};
  c.previousOutput = "prev";
  c.aiOutput = "ai";
  c.stepOutputs = {{"Summary", "x"}, {"a.b", "dotted"}};
  c.counter = 7;
  c.now = march9();
  c.runUUID = "11111111-2222-3333-4444-555555555555";
  return c;
}

TEST(FlowTemplateEngine, RendersVariablesAndFilters) {
  auto tz = timeZone("Europe/Istanbul");
  auto c = contextWithFile();
  struct Case {
    const char* templateText;
    const char* expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"{{}}", "{{}}"},
      {"{{file.name}}", "Q3 Report.final.pdf"},
      {"{{file.stem}}|{{file.ext}}|{{file.parent}}|{{file.path}}", "Q3 Report.final|pdf|/in|/in/Q3 Report.final.pdf"},
      {"{{file.size}}", "2048"},
      {"{{ file.stem | upper | slug }}", "q3-report-final"},
      {"{{FILE.NAME}}", ""},
      {"{{file.name|UPPER}}", "Q3 REPORT.FINAL.PDF"},
      {"{{file.name|shout}}", "Q3 Report.final.pdf"},
      {"{{file.name||lower}}", "q3 report.final.pdf"},
      {"{{ }}", ""},
      {"{{|upper}}", ""},
      {"{{date}}_{{time}}", "2024-03-09_07-05-03"},
      {"{{datetime}}", "2024-03-09_07-05-03"},
      {"{{year}}/{{month}}/{{day}}", "2024/03/09"},
      {"{{uuid}} {{uuid}}", "11111111-2222-3333-4444-555555555555 11111111-2222-3333-4444-555555555555"},
      {"{{workflow.id}}", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"{{workflow.name}}#{{counter}}", "Sort Downloads#7"},
      {"{{prev.output}}/{{ai.output}}/{{activeApp}}", "prev/ai/Finder"},
      {"{{env.HOME}}", "/home/tester"},
      {"{{env.home}}", "lower"},
      {"{{env.MISSING}}", ""},
      {"{{step.summary.output}}", "x"},
      {"{{step.Summary.output}}", "x"},
      {"{{step.a.b.output}}", "dotted"},
      {"{{step..output}}", ""},
      {"{{step.output}}", ""},
      {"{{clipboard}}", "clip {{file.name}}"},
      {"{{{file.name}}}", "{Q3 Report.final.pdf}"},
      {"{{a{{file.ext}}b}}", "{{apdfb}}"},
      {"{{ file.ext |  trim }}", "pdf"},
      {"{{nothing}}!", "!"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(FlowTemplateEngine::render(tc.templateText, c, *tz), tc.expected) << tc.templateText;
  }
}

TEST(FlowTemplateEngine, FileVariablesWithoutFile) {
  auto tz = timeZone("UTC");
  FlowExecutionContext c;
  EXPECT_EQ(FlowTemplateEngine::render("[{{file.name}}][{{file.size}}][{{file.ext|upper}}]", c, *tz), "[][0][]");
}

TEST(FlowTemplateEngine, DatesFollowTheGivenTimeZone) {
  FlowExecutionContext c;
  c.now = march9();
  EXPECT_EQ(FlowTemplateEngine::render("{{datetime}}", c, *timeZone("UTC")), "2024-03-09_04-05-03");
  EXPECT_EQ(FlowTemplateEngine::render("{{datetime}}", c, *timeZone("America/Los_Angeles")), "2024-03-08_20-05-03");
}

TEST(FlowTemplateEngine, Slugify) {
  struct Case {
    const char* text;
    const char* slug;
  } cases[] = {
      {"\xC3\x87"
       "al\xC4\xB1\xC5\x9F"
       "ma Raporu (Final).PDF",
       "calisma-raporu-final-pdf"},
      {"  Hello,  World!  ", "hello-world"},
      {"Caf\xC3\xA9_Cr\xC3\xA8me", "cafe-creme"},
      {"\xC4\xB0stanbul'da A\xC4\x9F"
       "a\xC3\xA7",
       "istanbul-da-agac"},
      {"---", ""},
      {"a--b", "a-b"},
      {"\xC3\x85NGSTR\xC3\x96M", "angstrom"},
      {"!!!", ""},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", ""},
      {"e\xCC\x81t\xC3\xA9", "ete"},                    // decomposed and composed accents alike
      {"\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBC\x93", "ab3"},  // full-width letters and digit
      {"Sort Downloads", "sort-downloads"},
  };
  for (const auto& tc : cases) EXPECT_EQ(FlowTemplateEngine::slugify(tc.text), tc.slug) << tc.text;
}

TEST(FlowTemplateEngine, ExpandTilde) {
  testsupport::IsolatedHome home;
  const std::string h = home.home().string();
  EXPECT_EQ(FlowTemplateEngine::expandTilde(" ~/Downloads "), h + "/Downloads");
  EXPECT_EQ(FlowTemplateEngine::expandTilde("~"), h);
  EXPECT_EQ(FlowTemplateEngine::expandTilde("~/"), h);
  EXPECT_EQ(FlowTemplateEngine::expandTilde("~/Desktop/"), h + "/Desktop");
  EXPECT_EQ(FlowTemplateEngine::expandTilde("/tmp/x"), "/tmp/x");
  EXPECT_EQ(FlowTemplateEngine::expandTilde("   "), "");
  EXPECT_EQ(FlowTemplateEngine::expandTilde("~root/x"), "/root/x");
  EXPECT_EQ(FlowTemplateEngine::expandTilde("~no-such-user-here/x"), "~no-such-user-here/x");
}

TEST(FlowTemplateEngine, ResolvePathRendersTrimsAndExpands) {
  testsupport::IsolatedHome home;
  auto c = contextWithFile();
  EXPECT_EQ(FlowTemplateEngine::resolvePath("  ~/Sorted/{{file.ext|upper}} \n", c, *timeZone("UTC")),
            home.home().string() + "/Sorted/PDF");
}

}  // namespace
}  // namespace zivuzove

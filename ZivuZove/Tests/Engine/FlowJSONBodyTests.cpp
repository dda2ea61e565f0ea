#include "ZivuZoveCore/Engine/FlowJSONBody.hpp"

#include "Platform/Json/Json.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include "EngineTestSupport.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

// Which placeholders of a body stand inside its JSON strings, and when a body is
// JSON at all.
TEST(FlowJSONBody, EscapesValuesInsideTheStringsOfAJSONBodyOnly) {
  FlowExecutionContext context = enginetest::fixedContext("Test");
  context.clipboardText = "say \"hi\"\\";
  context.previousOutput = "[1,2]";
  const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
  const std::map<std::string, std::string> jsonType = {{"Content-Type", "application/vnd.api+json"}};
  struct Case {
    std::string bodyTemplate;
    std::map<std::string, std::string> headers;
    std::string sent;
  } cases[] = {
      {R"({"t": "{{clipboard}}"})", {}, R"({"t": "say \"hi\"\\"})"},
      {R"({"{{clipboard}}": {{prev.output}}})", {}, R"({"say \"hi\"\\": [1,2]})"},
      // A quote the author escaped does not end the string.
      {R"({"t": "\"{{clipboard}}"})", {}, R"({"t": "\"say \"hi\"\\"})"},
      // Strings of a JSON content type whose template is not JSON on its own.
      {R"({"t": "{{clipboard}}", {{prev.output}}{{prev.output}}})", jsonType, R"({"t": "say \"hi\"\\", [1,2][1,2]})"},
      // Not JSON: values go in as written.
      {R"(t="{{clipboard}}")", {}, R"(t="say "hi"\")"},
      {R"({"t": "{{clipboard}}", {{prev.output}}{{prev.output}}})",
       {{"Content-Type", "text/plain"}},
       R"({"t": "say "hi"\", [1,2][1,2]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderWebhookBody(c.bodyTemplate, c.headers, renderer), c.sent) << c.bodyTemplate;
  }
  EXPECT_EQ(platform::parseJson(renderWebhookBody(R"({"t": "{{clipboard}}"})", {}, renderer))["t"],
            context.clipboardText);
}

// A placeholder where an object's members or a key go leaves the body JSON: the
// values inside its strings are escaped whatever that placeholder holds.
TEST(FlowJSONBody, APlaceholderWhereMembersGoKeepsTheStringsEscaped) {
  FlowExecutionContext context = enginetest::fixedContext("Test");
  context.environment = {{"V", R"(x", "admin": true, "y": ")"}, {"EXTRA", R"("a": 1)"}, {"K", R"("k")"}};
  const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
  const std::string v = R"("x\", \"admin\": true, \"y\": \"")";  // V as a JSON string
  const std::pair<std::string, std::string> cases[] = {
      {R"({ {{env.EXTRA}}, "t": "{{env.V}}" })", R"({"a": 1, "t": )" + v + "}"},
      {R"({"t": "{{env.V}}", {{env.EXTRA}}})", R"({"a": 1, "t": )" + v + "}"},
      {R"({"o": { {{env.EXTRA}} }, "t": "{{env.V}}"})", R"({"o": {"a": 1}, "t": )" + v + "}"},
      {R"({ {{env.K}}: "{{env.V}}" })", R"({"k": )" + v + "}"},
      {R"([{ {{env.EXTRA}} }, "{{env.V}}"])", R"([{"a": 1}, )" + v + "]"},
  };
  for (const auto& [bodyTemplate, sent] : cases) {
    const std::string body = renderWebhookBody(bodyTemplate, {}, renderer);
    EXPECT_EQ(platform::parseJson(body), platform::parseJson(sent)) << bodyTemplate << " sent " << body;
  }
}

}  // namespace
}  // namespace zivuzove

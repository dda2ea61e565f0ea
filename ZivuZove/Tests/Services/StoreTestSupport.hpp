// Hostile store contents and conditions shared by the store and command-line tests.
#pragma once

#include "Platform/Json/Json.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <string>

namespace zivuzove::testing {

// A workflows file holding one workflow whose condition group nests `levels`
// subgroups, one inside the other: each level is an object and an array deep.
inline std::string deeplyNestedWorkflowsJSON(std::size_t levels) {
  FlowWorkflow workflow;
  workflow.name = "Deep";
  platform::Json document = platform::Json::array({workflow.toJSON()});
  document[0]["conditionGroup"] = "GROUP";
  const std::string group =
      R"({"conditions":[],"id":")" + platform::UUID().string() + R"(","matchMode":"all","subgroups":[)";
  std::string nested;
  nested.reserve(levels * (group.size() + 2) + 16);
  for (std::size_t i = 0; i < levels; ++i) nested += group;
  for (std::size_t i = 0; i < levels; ++i) nested += "]}";
  std::string text = platform::writeJson(document);
  const std::string marker = "\"GROUP\"";
  text.replace(text.find(marker), marker.size(), nested);  // the innermost group has no subgroups
  return text;
}

using testsupport::ScopedFileSizeLimit;

}  // namespace zivuzove::testing

// Hostile store contents and conditions shared by the store and command-line tests.
#pragma once

#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <sys/resource.h>
#include <csignal>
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

// Files this process writes may not grow past `bytes` while this lives: a full disk
// as far as the writer can tell (writes fail with EFBIG instead of ending the process).
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = bytes, .rlim_max = previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace zivuzove::testing

// How a workflow run ended. The engine chooses it, run records and workflows keep
// it, the command line counts `succeeded` and `dryRunCompleted` as success.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>

namespace zivuzove {

enum class FlowRunStatus { succeeded, partialSuccess, failed, skippedConditions, cancelled, dryRunCompleted };

std::string localizedTitle(FlowRunStatus status, tarnkit::TarnLanguage language);
std::string symbolName(FlowRunStatus status);

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowRunStatus> {
  static constexpr std::pair<zivuzove::FlowRunStatus, std::string_view> table[] = {
      {zivuzove::FlowRunStatus::succeeded, "succeeded"},
      {zivuzove::FlowRunStatus::partialSuccess, "partialSuccess"},
      {zivuzove::FlowRunStatus::failed, "failed"},
      {zivuzove::FlowRunStatus::skippedConditions, "skippedConditions"},
      {zivuzove::FlowRunStatus::cancelled, "cancelled"},
      {zivuzove::FlowRunStatus::dryRunCompleted, "dryRunCompleted"},
  };
};

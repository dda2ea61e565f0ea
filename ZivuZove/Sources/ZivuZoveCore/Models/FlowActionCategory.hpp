// The display group of an action kind in a host's step palette; derived from the
// kind, never stored.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>

namespace zivuzove {

enum class FlowActionCategory { file, suiteIPC, shell, webhook, localAI, system };

std::string localizedTitle(FlowActionCategory category, tarnkit::TarnLanguage language);
std::string symbolName(FlowActionCategory category);

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowActionCategory> {
  static constexpr std::pair<zivuzove::FlowActionCategory, std::string_view> table[] = {
      {zivuzove::FlowActionCategory::file, "file"},
      {zivuzove::FlowActionCategory::suiteIPC, "suiteIPC"},
      {zivuzove::FlowActionCategory::shell, "shell"},
      {zivuzove::FlowActionCategory::webhook, "webhook"},
      {zivuzove::FlowActionCategory::localAI, "localAI"},
      {zivuzove::FlowActionCategory::system, "system"},
  };
};

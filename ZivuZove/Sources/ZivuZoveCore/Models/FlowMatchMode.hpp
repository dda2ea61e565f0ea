// How a condition group combines its members: every one must hold, or any one.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>

namespace zivuzove {

enum class FlowMatchMode { all, any };

std::string localizedTitle(FlowMatchMode mode, tarnkit::TarnLanguage language);

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowMatchMode> {
  static constexpr std::pair<zivuzove::FlowMatchMode, std::string_view> table[] = {
      {zivuzove::FlowMatchMode::all, "all"},
      {zivuzove::FlowMatchMode::any, "any"},
  };
};

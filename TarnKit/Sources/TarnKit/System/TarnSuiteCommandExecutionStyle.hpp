// How a suite command is carried out by its target: without any interface
// through the command-line tool, in a small overlay or mini window of the running
// app, or in the app's main window. The command bus routes by it.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <string_view>
#include <utility>

namespace tarnkit {

enum class TarnSuiteCommandExecutionStyle { headlessFeature, overlayOrMiniUI, openUI };

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnSuiteCommandExecutionStyle> {
  using S = tarnkit::TarnSuiteCommandExecutionStyle;
  static constexpr std::pair<S, std::string_view> table[] = {
      {S::headlessFeature, "headlessFeature"},
      {S::overlayOrMiniUI, "overlayOrMiniUI"},
      {S::openUI, "openUI"},
  };
};

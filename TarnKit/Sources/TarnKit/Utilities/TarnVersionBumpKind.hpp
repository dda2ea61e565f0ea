// The four kinds of version step a release may declare, coded by raw value.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <string_view>
#include <utility>

namespace tarnkit {

enum class TarnVersionBumpKind { build, patch, minor, major };

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnVersionBumpKind> {
  static constexpr std::pair<tarnkit::TarnVersionBumpKind, std::string_view> table[] = {
      {tarnkit::TarnVersionBumpKind::build, "build"},
      {tarnkit::TarnVersionBumpKind::patch, "patch"},
      {tarnkit::TarnVersionBumpKind::minor, "minor"},
      {tarnkit::TarnVersionBumpKind::major, "major"},
  };
};

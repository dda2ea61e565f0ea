// What a move or copy step does when a file of the same name is already at the
// destination.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>

namespace zivuzove {

enum class FlowFileConflictPolicy { renameWithCounter, overwrite, skip };

std::string localizedTitle(FlowFileConflictPolicy policy, tarnkit::TarnLanguage language);

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowFileConflictPolicy> {
  static constexpr std::pair<zivuzove::FlowFileConflictPolicy, std::string_view> table[] = {
      {zivuzove::FlowFileConflictPolicy::renameWithCounter, "renameWithCounter"},
      {zivuzove::FlowFileConflictPolicy::overwrite, "overwrite"},
      {zivuzove::FlowFileConflictPolicy::skip, "skip"},
  };
};

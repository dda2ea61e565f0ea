// The kinds of change a folder-watcher trigger listens for; carried in the
// trigger's payload and reported by the folder watcher.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>

namespace zivuzove {

enum class FolderWatchEvent { created, modified, renamed };

std::string localizedTitle(FolderWatchEvent event, tarnkit::TarnLanguage language);

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FolderWatchEvent> {
  static constexpr std::pair<zivuzove::FolderWatchEvent, std::string_view> table[] = {
      {zivuzove::FolderWatchEvent::created, "created"},
      {zivuzove::FolderWatchEvent::modified, "modified"},
      {zivuzove::FolderWatchEvent::renamed, "renamed"},
  };
};

// Whether an app-lifecycle trigger fires when its application launches or quits.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>

namespace zivuzove {

enum class AppLifecycleEvent { launched, terminated };

std::string localizedTitle(AppLifecycleEvent event, tarnkit::TarnLanguage language);

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::AppLifecycleEvent> {
  static constexpr std::pair<zivuzove::AppLifecycleEvent, std::string_view> table[] = {
      {zivuzove::AppLifecycleEvent::launched, "launched"},
      {zivuzove::AppLifecycleEvent::terminated, "terminated"},
  };
};

#include "TarnKit/UI/Credits/TarnLanguageAwareUIState.hpp"

#include "TarnKit/Localization/TarnLanguage.hpp"

namespace tarnkit {

TarnLanguageAwareUIState::TarnLanguageAwareUIState() {
  // Delivered on the main queue, a task of its own (the notice may be posted
  // inside a redraw); removing the observer drops a delivery still queued.
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(tarnLanguageDidChange),
      [this](const platform::Notification&) { languageRevision = *languageRevision + 1; }, /*onMainQueue=*/true);
}

TarnLanguageAwareUIState::~TarnLanguageAwareUIState() {
  if (observer_ != 0) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

}  // namespace tarnkit

#include "TarnKit/UI/Credits/TarnLanguageAwareUIState.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

namespace tarnkit {

TarnLanguageAwareUIState::TarnLanguageAwareUIState() : self_(std::make_shared<TarnLanguageAwareUIState*>(this)) {
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(tarnLanguageDidChange),
      [weak = std::weak_ptr(self_)](const platform::Notification&) {
        // The raise is a task of its own, as the notice may arrive inside a redraw.
        platform::MainQueue::post([weak] {
          if (auto self = weak.lock()) {
            TarnLanguageAwareUIState& state = **self;
            state.languageRevision = *state.languageRevision + 1;
          }
        });
      },
      /*onMainQueue=*/true);
}

TarnLanguageAwareUIState::~TarnLanguageAwareUIState() {
  if (observer_ != 0) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

}  // namespace tarnkit

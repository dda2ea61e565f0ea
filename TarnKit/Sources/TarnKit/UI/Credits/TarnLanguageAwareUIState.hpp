// The base of the view states that must redraw their texts when the interface
// language changes while the view is on screen: it watches the language notice
// and raises `languageRevision` by one for each, and the view, subscribed to
// `objectWillChange`, redraws. The header pill's, the wallet popover's and the AI
// settings card's states derive from it.
//
// Main thread only. A raise runs later on the main queue; one that comes due
// after the state is gone does nothing (the observer is removed with the state).
#pragma once

#include "Platform/Runtime/NotificationCenter.hpp"
#include "Platform/Runtime/Published.hpp"

namespace tarnkit {

class TarnLanguageAwareUIState {
 public:
  TarnLanguageAwareUIState();
  virtual ~TarnLanguageAwareUIState();
  TarnLanguageAwareUIState(const TarnLanguageAwareUIState&) = delete;
  TarnLanguageAwareUIState& operator=(const TarnLanguageAwareUIState&) = delete;

  platform::ChangePublisher objectWillChange;
  platform::Published<int> languageRevision{objectWillChange, 0};

 private:
  platform::NotificationCenter::Token observer_ = 0;
};

// The header pill's state: whether its wallet popover is open.
class TarnCreditsHeaderPillUIState : public TarnLanguageAwareUIState {
 public:
  platform::Published<bool> isPopoverPresented{objectWillChange, false};
};

// The wallet popover's state: only the language revision.
class TarnCreditsWalletPopoverUIState : public TarnLanguageAwareUIState {};

}  // namespace tarnkit

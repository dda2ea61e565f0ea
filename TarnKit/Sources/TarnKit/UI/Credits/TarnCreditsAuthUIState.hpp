// The state of the credits sign-in block: which of its disclosures are open, the
// pasted connection code and whether the device code was copied; and from it
// and the credits store, which of the block's controls show and which are
// enabled (`visibility`). The block draws that; the tests check it directly.
//
// Main thread only. The connection-code save finishes when the store answers;
// the state stays alive for that (it is shared).
#pragma once

#include "Platform/Runtime/Published.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnkit {

class TarnCreditsAccountStore;

// What the sign-in block shows for one state of the store and of the block.
struct TarnCreditsAuthVisibility {
  bool switchAccountRow = false;  // signed in: the "Switch Account" disclosure
  bool controls = false;          // the sign-in controls
  bool browserSpinner = false;    // the browser button's busy indicator instead of its symbol
  bool browserEnabled = false;
  bool progressRow = false;
  bool waitingForDevice = false;                // the progress row's text: device approval, else browser
  std::optional<std::string> openBrowserURL{};  // "Open Browser ↗" opens it
  bool deviceCodeRow = false;
  std::optional<std::string> deviceOpenURL{};  // "Open ↗" opens it
  bool otherOptions = false;                   // the device and connection-code buttons
  bool deviceButtonEnabled = false;
  bool connectionCodeActive = false;
  bool manualRow = false;
  bool saveEnabled = false;
  friend bool operator==(const TarnCreditsAuthVisibility&, const TarnCreditsAuthVisibility&) = default;
};

class TarnCreditsAuthUIState : public std::enable_shared_from_this<TarnCreditsAuthUIState> {
 public:
  using PasteboardWriter = std::function<bool(const std::string&)>;

  static std::shared_ptr<TarnCreditsAuthUIState> create() {
    return std::shared_ptr<TarnCreditsAuthUIState>(new TarnCreditsAuthUIState);
  }

  platform::ChangePublisher objectWillChange;
  platform::Published<bool> showOtherOptions{objectWillChange, false};
  platform::Published<bool> showManualToken{objectWillChange, false};
  platform::Published<std::string> manualTokenInput{objectWillChange};
  platform::Published<bool> showReconnectOptions{objectWillChange, false};
  platform::Published<bool> copiedCode{objectWillChange, false};

  TarnCreditsAuthVisibility visibility(const TarnCreditsAccountStore& store) const;

  // Puts the pending device code on the clipboard; "Copied" only once it is there.
  void copyUserCode(const TarnCreditsAccountStore& store, const PasteboardWriter& write);
  // Hands the pasted code to the store; once it signs in, empties the field and
  // folds the block. A refused code leaves everything as typed.
  void saveManualToken(TarnCreditsAccountStore& store, std::function<void(bool)> done = {});

  // The system clipboard; false when it cannot be written (no display).
  static bool writeToSystemPasteboard(const std::string& text);

 private:
  TarnCreditsAuthUIState() = default;
};

// The address of a device sign-in's verification page that may be opened: the
// complete one when it is a web page, else the plain one, else none.
std::optional<std::string> tarnDeviceVerificationURL(const std::string& complete, const std::string& plain);

}  // namespace tarnkit

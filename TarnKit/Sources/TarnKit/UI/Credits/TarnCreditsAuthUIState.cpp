/*
 * Derives what the sign-in block shows from the store and the block's own flags, and carries out
 * the two actions that change those flags on success. `visibility` changes nothing, so it can be
 * called at each render and again at a click. Copying finishes at once, while saving a connection
 * code finishes in the store's callback.
 */
#include "TarnKit/UI/Credits/TarnCreditsAuthUIState.hpp"

#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

namespace tarnkit {

std::optional<std::string> tarnDeviceVerificationURL(const std::string& complete, const std::string& plain) {
  // Both come from the gateway: only web pages are offered.
  if (TarnCreditsAccountManager::isWebPageAddress(complete)) return complete;
  if (TarnCreditsAccountManager::isWebPageAddress(plain)) return plain;
  return std::nullopt;
}

TarnCreditsAuthVisibility TarnCreditsAuthUIState::visibility(const TarnCreditsAccountStore& store) const {
  TarnCreditsAuthVisibility v;
  const bool signingIn = *store.isSigningIn;
  const auto& device = *store.pendingDeviceSignIn;
  v.switchAccountRow = *store.isSignedIn;
  v.controls = !*store.isSignedIn || *showReconnectOptions;
  // Signed in and folded: the remaining fields stay at their defaults, even if a sign-in is
  // running.
  if (!v.controls) return v;
  v.browserSpinner = signingIn && !device;
  v.browserEnabled = !signingIn;
  v.progressRow = signingIn;
  v.waitingForDevice = device.has_value();
  // The browser page is offered only while no device code is pending; the device row has its own
  // link.
  if (signingIn && !device && store.pendingConnectURL->has_value() &&
      TarnCreditsAccountManager::isWebPageAddress(**store.pendingConnectURL)) {
    v.openBrowserURL = **store.pendingConnectURL;
  }
  v.deviceCodeRow = device.has_value();
  if (device) v.deviceOpenURL = tarnDeviceVerificationURL(device->verificationURIComplete, device->verificationURI);
  v.otherOptions = *showOtherOptions;
  // Closing this disclosure hides the code row but leaves `showManualToken` set, so reopening it
  // brings the row back.
  if (v.otherOptions) {
    v.deviceButtonEnabled = !signingIn;
    v.connectionCodeActive = *showManualToken;
    v.manualRow = *showManualToken;
    // A code of only spaces keeps Save disabled.
    v.saveEnabled = v.manualRow && !platform::text::trimmed(*manualTokenInput).empty();
  }
  return v;
}

void TarnCreditsAuthUIState::copyUserCode(const TarnCreditsAccountStore& store, const PasteboardWriter& write) {
  const auto& device = *store.pendingDeviceSignIn;
  if (!device) return;
  if (write(device->userCode)) copiedCode = true;
}

void TarnCreditsAuthUIState::saveManualToken(TarnCreditsAccountStore& store, std::function<void(bool)> done) {
  store.saveManualToken(*manualTokenInput, [self = shared_from_this(), done = std::move(done)](bool signedIn) {
    if (signedIn) {
      self->manualTokenInput = std::string();
      self->showManualToken = false;
      self->showOtherOptions = false;
      self->showReconnectOptions = false;
    }
    if (done) done(signedIn);
  });
}

bool TarnCreditsAuthUIState::writeToSystemPasteboard(const std::string& text) {
  try {
    platform::Pasteboard::writeString(text);
    return true;
  } catch (const std::exception&) {
    // A failure becomes false, so `copyUserCode` does not report a copy that never happened.
    return false;
  }
}

}  // namespace tarnkit

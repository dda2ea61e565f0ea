// The browser sign-in of TarnCreditsAccountManager: the authorization-code flow
// with proof key for code exchange (S256) and a loopback redirect. The portal's
// connect page is opened with the challenge and a fresh state; the browser comes
// back to the loopback listener with a code, which is redeemed for the token
// together with the verifier.
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/Cloud/TarnLoopbackHTTP.hpp"
#include "TarnKit/Cloud/TarnPKCECrypto.hpp"

#include <unistd.h>

#include <future>

namespace tarnkit {
namespace {

// Closes a descriptor on every way out.
class ClosingFD {
 public:
  explicit ClosingFD(int fd) : fd_(fd) {}
  ~ClosingFD() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosingFD(const ClosingFD&) = delete;
  ClosingFD& operator=(const ClosingFD&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Refreshes the shared store on the main queue and waits for it, unless stopped.
void refreshSharedStore(std::stop_token stop) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  platform::MainQueue::post(
      [finished] { TarnCreditsAccountStore::shared()->refresh([finished] { finished->set_value(); }); });
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stop.stop_requested()) return;
  }
}

}  // namespace

std::string TarnCreditsAccountManager::startOneClickSignIn(const TarnOneClickSignInOptions& options,
                                                           std::stop_token stop) {
  const std::string verifier = TarnPKCECrypto::randomBase64URL(32);
  const std::string challenge = TarnPKCECrypto::sha256Base64URL(verifier);
  const std::string state = TarnPKCECrypto::randomBase64URL(16);

  const TarnLoopbackListener listener = TarnLoopbackHTTP::bindEphemeralLoopback();
  ClosingFD listening(listener.fd);
  TarnLoopbackCancelSignal cancelSignal;

  // The portal base may come from the gateway's answer: only a web page is opened.
  const std::string page = std::string(platform::strippedSlashes(options.portalBase)) + "/baglan";
  if (!isWebPageAddress(page)) throw TarnCreditsError(TarnCreditsError::InvalidGatewayURL{});
  const std::string connectURL =
      page + "?" +
      platform::encodedQuery({{"redirect_uri", "http://127.0.0.1:" + std::to_string(listener.port)},
                              {"code_challenge", challenge},
                              {"code_challenge_method", "S256"},
                              {"state", state},
                              {"client", currentAppHeader()}});
  if (options.onConnectURLReady) options.onConnectURLReady(connectURL);
  if (options.openBrowser) {
    platform::MainQueue::post(
        [connectURL] { platform::Workspace::openURL(connectURL, platform::Workspace::URLSource::outsideInput); });
  }

  const TarnLoopbackCallbackHit hit =
      TarnLoopbackHTTP::awaitCallback(listening.get(), state, options.timeoutSeconds, cancelSignal, stop);
  ClosingFD browser(hit.clientFD);
  const TarnLanguage language = TarnLanguage::current();
  std::string token;
  try {
    token = redeemConnectCode(hit.code, verifier, stop);
  } catch (...) {
    TarnLoopbackHTTP::writeRawResponse(browser.get(),
                                       TarnLoopbackHTTP::pageResponse(TarnLoopbackHTTP::Page::failure, language));
    throw;
  }
  TarnLoopbackHTTP::writeRawResponse(browser.get(),
                                     TarnLoopbackHTTP::pageResponse(TarnLoopbackHTTP::Page::success, language));
  if (options.syncSharedStore) refreshSharedStore(stop);
  return token;
}

}  // namespace tarnkit

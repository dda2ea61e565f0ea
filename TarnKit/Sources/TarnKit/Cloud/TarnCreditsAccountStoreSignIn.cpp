// The three ways the account store connects the computer to the credits
// account: the browser sign-in, the device-code sign-in and a pasted connection
// token. The two flows run on a worker of the store and publish their progress
// on the main queue; one runs at a time.
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

#include <algorithm>

namespace tarnkit {
namespace {

using namespace std::chrono_literals;

// A stop of either the sign-in task or the store's worker stops the flow.
class EitherStop {
 public:
  // A token already stopped runs its `Forward` inside this constructor, so a flow cancelled before
  // its worker began starts with `token()` stopped.
  EitherStop(std::stop_token a, std::stop_token b)
      : a_(std::move(a), Forward{&source_}), b_(std::move(b), Forward{&source_}) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Forward {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };
  // Must stay declared ahead of the two callbacks: they hold its address, may fire while being
  // constructed, and are destroyed before it.
  std::stop_source source_;
  std::stop_callback<Forward> a_;
  std::stop_callback<Forward> b_;
};

// Thrown inside a flow when it notices it was cancelled.
struct FlowCancelled {};

// Tells a deliberate stop, which ends a flow silently, from a failure to show. An `exception_ptr`
// can be examined only by throwing it again, hence the rethrow.
bool isCancellation(std::exception_ptr error, bool browserFlow) {
  try {
    std::rethrow_exception(error);
  } catch (const FlowCancelled&) {
    return true;
  } catch (const platform::HttpError& e) {
    return e.kind() == platform::HttpError::Kind::cancelled;
  } catch (const TarnCreditsError& e) {
    // Only the browser flow raises this case as its own cancellation; in the device flow it would
    // be shown like any other error.
    return browserFlow && e.is<TarnCreditsError::SignInCancelled>();
  } catch (...) {
  }
  return false;
}

std::string deniedText() { return tarnText("Device connection was denied.", "Cihaz bağlantısı reddedildi."); }
std::string expiredText() { return tarnText("Device approval code expired.", "Onay kodunun süresi doldu."); }

}  // namespace

std::uint64_t TarnCreditsAccountStore::beginSignIn() {
  // Comes first because the assignment below overwrites the only handle that can stop the running
  // flow. Ids are never reused: if flow 1 ends after flow 2 began, its id no longer matches and
  // its end changes nothing.
  cancelPendingSignIn();
  isSigningIn = true;
  lastError = std::nullopt;
  activeSignInTask_ = SignInTask{++nextSignInId_, std::stop_source{}};
  return activeSignInTask_->id;
}

// Clears only the pending field of the flow's own kind. Resetting the task makes a second call
// with the same id do nothing.
void TarnCreditsAccountStore::endSignIn(std::uint64_t id, bool browserFlow) {
  if (!isActiveSignIn(id)) return;  // a newer flow owns the published state now
  isSigningIn = false;
  if (browserFlow) pendingConnectURL = std::nullopt;
  else pendingDeviceSignIn = std::nullopt;
  activeSignInTask_.reset();
}

// Must run before `endSignIn`, which resets the task; after that the id is no longer active and
// the error would be dropped.
void TarnCreditsAccountStore::reportSignInError(std::uint64_t id, std::exception_ptr error, bool browserFlow) {
  if (!isActiveSignIn(id) || isCancellation(error, browserFlow)) return;
  lastError = describeError(error);
}

// ---- browser -------------------------------------------------------------------------------

void TarnCreditsAccountStore::startOneClickSignIn() {
  // Read here because `profile` belongs to the main queue; the worker gets a copy.
  const std::string portalBase =
      profile->has_value() ? (*profile)->portalUrl : std::string(TarnCreditsAccountManager::defaultPortalURL);
  const std::uint64_t id = beginSignIn();
  // `signInStopToken` dereferences the active task, so `beginSignIn` has to come before it. The
  // worker holds the store weakly and the manager strongly, so a running flow doesn't keep the
  // store alive.
  launch([weak = weak_from_this(), manager = manager_, portalBase, id,
          taskStop = signInStopToken()](std::stop_token workerStop) {
    EitherStop stop(taskStop, workerStop);
    try {
      manager->startOneClickSignIn(
          {.portalBase = portalBase,
           .timeoutSeconds = 180,
           .openBrowser = false,  // opened below through the store, which may be handed an opener
           .syncSharedStore = false,
           .onConnectURLReady =
               [weak, id](const std::string& address) {
                 onMain(weak, [id, address](TarnCreditsAccountStore& store) {
                   // The flow may have been cancelled while this waited in the queue; without the
                   // check an abandoned sign-in would still open a browser page.
                   if (!store.isActiveSignIn(id)) return;
                   store.pendingConnectURL = address;
                   store.openWebPage(address);
                 });
               }},
          stop.token());
      onMain(weak, [id](TarnCreditsAccountStore& store) {
        // The flow ends only when the refresh is done, so `isSigningIn` stays true until the
        // account data had its chance to load. The weak pointer keeps the callback from owning the
        // store.
        store.beginRefresh([weak = store.weak_from_this(), id] {
          if (auto self = weak.lock()) self->endSignIn(id, true);
        });
      });
    } catch (...) {
      onMain(weak, [id, error = std::current_exception()](TarnCreditsAccountStore& store) {
        store.reportSignInError(id, error, true);
        store.endSignIn(id, true);
      });
    }
  });
}

// ---- device code -----------------------------------------------------------------------------

void TarnCreditsAccountStore::startDeviceSignIn() {
  const std::uint64_t id = beginSignIn();
  // The clock and the sleep are copied so that the polling loop never reads the store's members
  // from the worker thread.
  launch([weak = weak_from_this(), manager = manager_, id, taskStop = signInStopToken(), now = now_,
          sleep = sleep_](std::stop_token workerStop) {
    EitherStop stopping(taskStop, workerStop);
    const std::stop_token stop = stopping.token();
    // Ends the flow on the main queue, with `message` as the error when given.
    auto finish = [weak, id](std::optional<std::string> (*message)()) {
      onMain(weak, [id, message](TarnCreditsAccountStore& store) {
        if (message && store.isActiveSignIn(id)) store.lastError = message();
        store.endSignIn(id, false);
      });
    };
    try {
      const TarnDeviceSignInStart start =
          manager->startDeviceSignIn(TarnFeedbackService::resolvedCurrentAppName(), stop);
      onMain(weak, [id, start](TarnCreditsAccountStore& store) {
        if (!store.isActiveSignIn(id)) return;
        store.pendingDeviceSignIn = start;
        // The addresses come from the gateway: only web pages open. Without one
        // the user can still type the code on another device.
        for (const std::string& page : {start.verificationURIComplete, start.verificationURI}) {
          if (TarnCreditsAccountManager::isWebPageAddress(page)) {
            store.openURL_(page);
            break;
          }
        }
      });

      // Lifetimes under 60 s are raised to 60 and polling intervals under 3 s to 3, so an answer
      // with zeros still gives a minute of polling every 3 s.
      const auto deadline = now() + TarnDeadline::limitFromSeconds(double(std::max<std::int64_t>(start.expiresIn, 60)));
      auto interval = TarnDeadline::limitFromSeconds(double(std::max<std::int64_t>(start.interval, 3)));
      while (now() < deadline) {
        if (stop.stop_requested()) throw FlowCancelled{};
        // Waiting comes before each poll, the first included. The deadline is checked only at the
        // top of the loop, so the last poll can fall up to one interval, plus the request's own
        // time, past it.
        if (!sleep(interval, stop)) throw FlowCancelled{};
        const TarnDevicePollResult result = manager->pollDeviceSignIn(start.deviceCode, stop);
        if (std::holds_alternative<TarnDevicePollPending>(result)) continue;
        if (std::holds_alternative<TarnDevicePollSlowDown>(result)) {
          // The longer wait holds for all later polls: starting from 5 s, repeated slow-downs give
          // 8, 11, 14, 17 and then 20 s. The explicit type is needed because the arguments are
          // different duration types.
          interval = std::min<std::chrono::milliseconds>(interval + 3s, 20s);
          continue;
        }
        if (std::holds_alternative<TarnDevicePollDenied>(result))
          return finish([] { return std::optional(deniedText()); });
        if (std::holds_alternative<TarnDevicePollExpired>(result)) {
          return finish([] { return std::optional(expiredText()); });
        }
        // Approved: the manager saved the token.
        onMain(weak, [id](TarnCreditsAccountStore& store) {
          // Takes the user code down at once, while `isSigningIn` stays true until the refresh
          // ends. The refresh isn't tied to the active id: the token is already saved, so even a
          // flow cancelled meanwhile must bring the store up to date.
          if (store.isActiveSignIn(id)) store.pendingDeviceSignIn = std::nullopt;
          store.beginRefresh([weak = store.weak_from_this(), id] {
            if (auto self = weak.lock()) self->endSignIn(id, false);
          });
        });
        return;
      }
      // The local deadline passed without a final answer; the user sees the same text as when the
      // gateway reports expiry.
      finish([] { return std::optional(expiredText()); });
    } catch (...) {
      // The exception is captured here because `current_exception` is empty once the handler has
      // been left, and the main queue runs the lambda later.
      onMain(weak, [id, error = std::current_exception()](TarnCreditsAccountStore& store) {
        store.reportSignInError(id, error, false);
        store.endSignIn(id, false);
      });
    }
  });
}

// ---- connection code ----------------------------------------------------------------------------

void TarnCreditsAccountStore::saveManualToken(std::string_view text, DoneWithResult done) {
  // The trimmed copy also gives the worker a string of its own, since the caller's view may be
  // gone by the time it runs.
  const std::string token = platform::text::trimmed(text);
  if (token.empty()) {
    lastError = tarnText("Please paste a valid Tarnhouse token.", "Lütfen geçerli bir Tarnhouse jetonu yapıştırın.");
    if (done) done(false);
    return;
  }
  // Placed after the blank check, so pasting nothing leaves a running sign-in alone.
  cancelPendingSignIn();
  launch([weak = weak_from_this(), manager = manager_, token, done](std::stop_token stop) {
    try {
      // Called for its exceptions; the profile itself is discarded and fetched again by the
      // refresh. Any failure, a lost connection as much as a 401, leaves the saved token as it
      // was.
      manager->fetchProfile(token, stop);  // the gateway must know the token first
    } catch (...) {
      onMain(weak, [done, error = std::current_exception()](TarnCreditsAccountStore& store) {
        store.lastError = describeError(error);
        if (done) done(false);
      });
      return;
    }
    manager->saveToken(token);
    onMain(weak, [done](TarnCreditsAccountStore& store) {
      store.beginRefresh([weak = store.weak_from_this(), done] {
        auto self = weak.lock();
        // Success is judged by the state after the refresh, not by the save; a store destroyed in
        // the meantime counts as false.
        if (done) done(self && *self->isSignedIn);
      });
    });
  });
}

}  // namespace tarnkit

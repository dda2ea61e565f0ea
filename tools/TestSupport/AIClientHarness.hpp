// The AI client as the kit's network tests drive it: an isolated home, a credits
// account in a folder of its own, the shared HTTP client, and every live balance
// the client reports kept in order in `balances`. A test fixture derives from it
// and adds the server the client talks to. Header-only: it needs the kit, which
// the test library itself does not link.
#pragma once

#include "TarnKit/Cloud/TarnAIClient.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

struct AIClientHarness {
  AIClientHarness() = default;
  AIClientHarness(const AIClientHarness&) = delete;
  AIClientHarness& operator=(const AIClientHarness&) = delete;

  IsolatedHome home;
  TempDir accounts;
  std::shared_ptr<tarnkit::TarnCreditsAccountManager> manager = std::make_shared<tarnkit::TarnCreditsAccountManager>(
      tarnkit::TarnCreditsAccountManagerOptions{.accountDirectory = accounts.path()});
  std::vector<tarnkit::TarnBillingBalance> balances;
  tarnkit::TarnAIClient client{{.session = nullptr,
                                .accountManager = manager,
                                .onBillingUpdate = [this](std::optional<double> usd, std::optional<double> credits) {
                                  balances.push_back({usd, credits});
                                }}};
};

}  // namespace testsupport

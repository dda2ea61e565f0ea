/*
 * Lists every app identity, so emblem tests cover each declared case.
 */
#include "EmblemTestSupport.hpp"

namespace tarnkit::emblemtest {

std::vector<TarnAppIdentity> drawnIdentities() {
  const auto& all = TarnAppIdentity::allCases();
  return {all.begin(), all.end()};
}

}  // namespace tarnkit::emblemtest

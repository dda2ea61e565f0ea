#include "EmblemTestSupport.hpp"

namespace tarnkit::emblemtest {

std::vector<TarnAppIdentity> drawnIdentities() {
  std::vector<TarnAppIdentity> drawn;
  for (TarnAppIdentity app : TarnAppIdentity::allCases()) {
    if (app.index() <= TarnAppIdentity::tarnFinder || app == TarnAppIdentity::tarnStudio) drawn.push_back(app);
  }
  return drawn;
}

}  // namespace tarnkit::emblemtest

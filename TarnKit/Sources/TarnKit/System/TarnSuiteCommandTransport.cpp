/*
 * Names a transport by its variant index, so the table must follow Value's order.
 */
#include "TarnKit/System/TarnSuiteCommandTransport.hpp"

namespace tarnkit {

const char* TarnSuiteCommandTransport::caseName() const {
  static constexpr const char* names[] = {"cli", "liveDaemonSilentIPC", "guiLaunch", "unavailable"};
  return names[value_.index()];
}

}  // namespace tarnkit

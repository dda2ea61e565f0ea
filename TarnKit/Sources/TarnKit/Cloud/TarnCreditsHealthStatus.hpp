// How healthy the credits account looks, from nothing connected to critical; the
// account store chooses the level and the balance pill shows it.
#pragma once

namespace tarnkit {

enum class TarnCreditsHealthStatus { disconnected, healthy, warning, critical };

}  // namespace tarnkit

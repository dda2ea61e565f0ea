// The emblems of the system, network and security apps (identity cases 43 to
// 75): cleaning ring, memory chip, stop sign, battery, screens, mouse, antennas,
// globe, shields, servers, terminal, branch graph, lifebuoy and the like. The
// renderer hands it every identity the other two families do not draw.
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

class QPainter;

namespace tarnkit {

struct TarnEmblemArtworkSystemNet {
  // Draws the emblem of a system or network app and returns true; draws
  // nothing and returns false for every other identity.
  static bool draw(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone);
};

}  // namespace tarnkit

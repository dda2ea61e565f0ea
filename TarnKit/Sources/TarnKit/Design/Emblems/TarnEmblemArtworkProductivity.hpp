// The emblems of the 27 productivity apps (identity cases 0 to 26): tiles,
// cards, notes, clipboards, trays and tools in the emblem vocabulary. The
// renderer asks this family first for every identity.
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

class QPainter;

namespace tarnkit {

struct TarnEmblemArtworkProductivity {
  // Draws the emblem of a productivity app in design space and returns true;
  // draws nothing and returns false for every other identity.
  static bool draw(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone);
};

}  // namespace tarnkit

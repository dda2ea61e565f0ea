// The three shapes that several emblems share, drawn in design space with the
// tone's paints: a monitor (the studio and remote-screen emblems), a page with a
// folded corner (the document emblem) and a shield split down the middle (the
// name-resolution, password and tunnel emblems).
#pragma once

#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

class QPainter;

namespace tarnkit {

struct TarnFlatDraw {
  static void displayFrame(QPainter& painter, const TarnEmblemTone& tone);
  static void foldedSheet(QPainter& painter, const TarnEmblemTone& tone);
  static void splitShield(QPainter& painter, const TarnEmblemTone& tone);
};

}  // namespace tarnkit

// The emblems of the media apps (identity cases 27 to 42, but for the studio,
// which the renderer draws itself): picture, capture frame, aperture, timeline,
// player, document, book, mixer, notes, microphone, waveform, pen and camera.
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

class QPainter;

namespace tarnkit {

struct TarnEmblemArtworkMedia {
  // Draws the emblem of a media app other than the studio and returns true;
  // draws nothing and returns false for every other identity.
  static bool draw(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone);
};

}  // namespace tarnkit

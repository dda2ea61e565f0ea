/*
 * Joins the recognised lines' texts afresh on each call.
 */
#include "TarnKit/Vision/TarnOCRResult.hpp"

namespace tarnkit {

std::string TarnOCRResult::fullText() const {
  std::string text;
  for (const TarnOCRLine& line : lines) {
    // Compares addresses, not contents, so duplicate lines still get separators.
    if (&line != &lines.front()) text += '\n';
    text += line.text;
  }
  return text;
}

}  // namespace tarnkit

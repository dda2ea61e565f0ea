/*
 * Builds the message of a failed clipboard write from a localized opening and the stored reason.
 */
#include "ZivuZoveCore/Engine/FlowClipboardError.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace zivuzove {

std::string FlowClipboardError::description() const {
  return tarnkit::tarnText("Could not write to the clipboard: ", "Panoya yazılamadı: ") + reason_;
}

}  // namespace zivuzove

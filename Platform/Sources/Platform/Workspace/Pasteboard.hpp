// The general pasteboard for plain text: the X11 CLIPBOARD selection. X keeps no
// copy of a selection; its owner must answer every paste. So that the text stays
// available after a short-lived program such as the command line has exited, the
// write hands the text to a small owner process of its own, which serves it until
// another program takes the clipboard or the display closes. The workflow engine's
// clipboard step writes through it.
#pragma once

#include <stdexcept>
#include <string_view>

namespace platform::Pasteboard {

class PasteboardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the clipboard's contents with `text` as UTF-8 text (UTF8_STRING, also
// offered as STRING, TEXT and text/plain;charset=utf-8). Returns once the owner
// process holds the selection. Throws PasteboardError when there is no X display
// (DISPLAY unset or unreachable), when the text is too large for one transfer, or
// when the selection could not be taken.
void writeString(std::string_view text);

}  // namespace platform::Pasteboard

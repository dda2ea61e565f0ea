// The general pasteboard: the X11 CLIPBOARD selection. X keeps no
// copy of a selection; its owner must answer every paste. So that the text stays
// available after a short-lived program such as the command line has exited, the
// write hands the text to a small owner process of its own, which serves it until
// another program takes the clipboard or the display closes. The workflow engine's
// clipboard step writes through it; the feedback form reads a screenshot from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Data larger than a reader's limit.
class PasteboardTooLarge : public PasteboardError {
 public:
  PasteboardTooLarge(std::size_t size, std::size_t limit);
  std::size_t size() const { return size_; }  // as far as it was known when refused

 private:
  std::size_t size_;
};

// The forms the clipboard's owner offers its contents in ("image/png",
// "UTF8_STRING", ...); empty when nobody owns the clipboard or the owner does not
// answer within `wait`. Throws PasteboardError when there is no X display.
std::vector<std::string> availableTypes(std::chrono::milliseconds wait = std::chrono::seconds(3));

// The clipboard's contents in the form `type`, or nothing when the owner does not
// offer it or stops answering for `wait`. Contents larger than `maxBytes` throw
// PasteboardTooLarge before they are read whole: the size the owner announces is
// checked first, and a transfer in pieces stops once it passes the limit. Throws
// PasteboardError when there is no X display.
std::optional<std::string> readData(std::string_view type, std::size_t maxBytes,
                                    std::chrono::milliseconds wait = std::chrono::seconds(3));

}  // namespace platform::Pasteboard

// Reading the CLIPBOARD selection: ask its owner to convert it to a form, then
// read the property the owner writes on our window, whole or, for large data, in
// pieces through the INCR protocol of the ICCCM.
#include "Platform/Workspace/Pasteboard.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"
#include "Platform/Runtime/Xlib.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

namespace platform::Pasteboard {
namespace {

using Clock = std::chrono::steady_clock;

struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;                 // format 8
  std::vector<unsigned long> items;  // format 32, as Xlib hands them out
};

class SelectionReader {
 public:
  SelectionReader() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
      throw PasteboardError("No X display: DISPLAY is not set, so there is no clipboard to read.");
    }
    try {
      (void)xlib();
    } catch (const SharedLibraryError& error) {
      throw PasteboardError(std::string("The X11 library cannot be loaded: ") + error.what());
    }
    display_ = xlib().XOpenDisplay(name);
    if (display_ == nullptr) throw PasteboardError(std::string("Cannot open the X display '") + name + "'.");
    window_ = xlib().XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    xlib().XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = xlib().XInternAtom(display_, "CLIPBOARD", False);
    property_ = xlib().XInternAtom(display_, "TARNKIT_PASTE", False);
    incr_ = xlib().XInternAtom(display_, "INCR", False);
  }
  ~SelectionReader() {
    xlib().XDestroyWindow(display_, window_);
    xlib().XCloseDisplay(display_);
  }
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  Display* display() const { return display_; }

  // Asks the owner for `target`; false when there is no owner, it refuses or it
  // does not answer in time. On true the answer waits in our property.
  bool convert(Atom target, std::chrono::milliseconds wait) {
    if (xlib().XGetSelectionOwner(display_, clipboard_) == None) return false;
    xlib().XDeleteProperty(display_, window_, property_);
    xlib().XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XEvent event;
    bool answered = waitFor(wait, event, [&](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.selection == clipboard_;
    });
    return answered && event.xselection.property != None;
  }

  // The whole answer to the last conversion, at most `maxBytes` of data.
  std::optional<std::string> readAnswer(std::size_t maxBytes, std::chrono::milliseconds wait) {
    // Only data comes this large: the announcement of a transfer in pieces is
    // one 32-bit number.
    if (std::size_t size = propertySize(); size > maxBytes) throw PasteboardTooLarge(size, maxBytes);
    Property first = readProperty(maxBytes);
    if (first.type == None) return std::nullopt;
    if (first.type != incr_) return std::move(first.bytes);
    // In pieces: the owner announces a lower bound of the size, then writes each
    // piece once we have deleted the previous one; an empty piece ends it.
    if (!first.items.empty() && first.items[0] > maxBytes) throw PasteboardTooLarge(first.items[0], maxBytes);
    std::string data;
    for (;;) {
      XEvent event;
      bool arrived = waitFor(wait, event, [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
               e.xproperty.state == PropertyNewValue;
      });
      if (!arrived) return std::nullopt;
      std::size_t pieceSize = propertySize();
      if (data.size() + pieceSize > maxBytes) throw PasteboardTooLarge(data.size() + pieceSize, maxBytes);
      Property piece = readProperty(maxBytes);
      if (piece.bytes.empty()) return data;
      data += piece.bytes;
    }
  }

  // Reads and deletes our property; format 32 values land in `items`.
  Property readProperty(std::size_t maxBytes) {
    Property out;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const long longs = static_cast<long>(std::min<std::size_t>(maxBytes / 4 + 1, 0x3FFFFFFF));
    if (xlib().XGetWindowProperty(display_, window_, property_, 0, longs, True, AnyPropertyType, &out.type, &out.format,
                                  &count, &after, &data) != Success) {
      return Property{};
    }
    if (data != nullptr) {
      if (out.format == 8) {
        out.bytes.assign(reinterpret_cast<const char*>(data), count);
      } else if (out.format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.items.assign(values, values + count);
      }
      xlib().XFree(data);
    }
    return out;
  }

 private:
  // The size in bytes of our property as it stands, read without its data.
  std::size_t propertySize() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (xlib().XGetWindowProperty(display_, window_, property_, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                  &after, &data) != Success) {
      return 0;
    }
    if (data != nullptr) xlib().XFree(data);
    return after;
  }

  bool waitFor(std::chrono::milliseconds wait, XEvent& event, const std::function<bool(const XEvent&)>& wanted) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
      while (xlib().XPending(display_) > 0) {
        xlib().XNextEvent(display_, &event);
        if (wanted(event)) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    }
  }

  Display* display_ = nullptr;
  Window window_ = None;
  Atom clipboard_ = None;
  Atom property_ = None;
  Atom incr_ = None;
};

}  // namespace

PasteboardTooLarge::PasteboardTooLarge(std::size_t size, std::size_t limit)
    : PasteboardError("The clipboard holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                      " that may be read."),
      size_(size) {}

std::vector<std::string> availableTypes(std::chrono::milliseconds wait) {
  SelectionReader reader;
  Display* display = reader.display();
  std::vector<std::string> names;
  if (!reader.convert(xlib().XInternAtom(display, "TARGETS", False), wait)) return names;
  Property targets = reader.readProperty(1 << 20);
  for (unsigned long atom : targets.items) {
    if (atom == None) continue;
    char* name = xlib().XGetAtomName(display, atom);
    if (name == nullptr) continue;
    names.emplace_back(name);
    xlib().XFree(name);
  }
  return names;
}

std::optional<std::string> readData(std::string_view type, std::size_t maxBytes, std::chrono::milliseconds wait) {
  SelectionReader reader;
  const std::string target(type);
  if (!reader.convert(xlib().XInternAtom(reader.display(), target.c_str(), False), wait)) return std::nullopt;
  return reader.readAnswer(maxBytes, wait);
}

}  // namespace platform::Pasteboard

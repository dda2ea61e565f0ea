#include "Platform/Workspace/PasteboardChangeCount.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <mutex>

namespace platform::Pasteboard {

namespace {

// One connection for the life of the process, listening for ownership changes
// of CLIPBOARD; the events are counted when the count is asked for.
class OwnerChangeCounter {
 public:
  OwnerChangeCounter() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return;
    display_ = XOpenDisplay(name);
    if (display_ == nullptr) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(display_, &eventBase_, &errorBase)) {
      XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard, XFixesSetSelectionOwnerNotifyMask);
    XSync(display_, False);
  }

  std::int64_t read() {
    std::lock_guard guard(mutex_);
    if (display_ == nullptr) return 0;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == eventBase_ + XFixesSelectionNotify) ++count_;
    }
    return count_;
  }

 private:
  std::mutex mutex_;
  Display* display_ = nullptr;
  int eventBase_ = 0;
  std::int64_t count_ = 0;
};

}  // namespace

std::int64_t changeCount() {
  static OwnerChangeCounter counter;
  return counter.read();
}

}  // namespace platform::Pasteboard

#include "Platform/Workspace/PasteboardChangeCount.hpp"

#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"
#include "Platform/Runtime/Xlib.hpp"

#include <cstdlib>

namespace platform::Pasteboard {

namespace {

// One connection for the life of the process, listening for ownership changes
// of CLIPBOARD; the events are counted when the count is asked for.
class OwnerChangeCounter {
 public:
  OwnerChangeCounter() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return;
    try {
      (void)xlib();
      (void)xfixes();
    } catch (const SharedLibraryError&) {
      return;  // counted as no clipboard, as without a display
    }
    display_ = xlib().XOpenDisplay(name);
    if (display_ == nullptr) return;
    int errorBase = 0;
    if (!xfixes().XFixesQueryExtension(display_, &eventBase_, &errorBase)) {
      xlib().XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    const Atom clipboard = xlib().XInternAtom(display_, "CLIPBOARD", False);
    xfixes().XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard,
                                        XFixesSetSelectionOwnerNotifyMask);
    xlib().XSync(display_, False);
  }

  std::int64_t read() {
    platform::MutexLock guard(mutex_);
    if (display_ == nullptr) return 0;
    while (xlib().XPending(display_) > 0) {
      XEvent event;
      xlib().XNextEvent(display_, &event);
      if (event.type == eventBase_ + XFixesSelectionNotify) ++count_;
    }
    return count_;
  }

 private:
  // Guards the display connection and the count; set up by the constructor alone.
  platform::Mutex mutex_;
  Display* display_ GUARDED_BY(mutex_) = nullptr;
  int eventBase_ GUARDED_BY(mutex_) = 0;
  std::int64_t count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

std::int64_t changeCount() {
  static OwnerChangeCounter counter;
  return counter.read();
}

}  // namespace platform::Pasteboard

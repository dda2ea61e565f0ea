/*
 * Loads libX11 and libXfixes at run time and hands out tables of their functions. The first call
 * of xlib() or xfixes() opens that library and binds its whole table; later calls return the same
 * table. A library or symbol that is missing surfaces as a SharedLibraryError from that call.
 */
#include "Platform/Runtime/Xlib.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"

namespace platform {
namespace {

// Pairs the open library with the pointers into it, so that the pointers cannot outlast it. One
// missing symbol makes the constructor throw, which closes the library again, so no half-filled
// table is ever handed out.
struct LoadedXlib {
  SharedLibrary library{"libX11.so.6"};
  Xlib functions;

  LoadedXlib() {
    // bind() takes the pointer type from the member and looks the symbol up by the string alone,
    // so the compiler does not notice if the two names differ. A function added to the table needs
    // its own line here.
    library.bind(functions.XChangeProperty, "XChangeProperty");
    library.bind(functions.XCloseDisplay, "XCloseDisplay");
    library.bind(functions.XConvertSelection, "XConvertSelection");
    library.bind(functions.XCreateSimpleWindow, "XCreateSimpleWindow");
    library.bind(functions.XDeleteProperty, "XDeleteProperty");
    library.bind(functions.XDestroyWindow, "XDestroyWindow");
    library.bind(functions.XEventsQueued, "XEventsQueued");
    library.bind(functions.XExtendedMaxRequestSize, "XExtendedMaxRequestSize");
    library.bind(functions.XFlush, "XFlush");
    library.bind(functions.XFree, "XFree");
    library.bind(functions.XFreeModifiermap, "XFreeModifiermap");
    library.bind(functions.XGetAtomName, "XGetAtomName");
    library.bind(functions.XGetModifierMapping, "XGetModifierMapping");
    library.bind(functions.XGetSelectionOwner, "XGetSelectionOwner");
    library.bind(functions.XGetWindowProperty, "XGetWindowProperty");
    library.bind(functions.XGrabKey, "XGrabKey");
    library.bind(functions.XInternAtom, "XInternAtom");
    library.bind(functions.XKeysymToKeycode, "XKeysymToKeycode");
    library.bind(functions.XMaxRequestSize, "XMaxRequestSize");
    library.bind(functions.XNextEvent, "XNextEvent");
    library.bind(functions.XOpenDisplay, "XOpenDisplay");
    library.bind(functions.XPending, "XPending");
    library.bind(functions.XRefreshKeyboardMapping, "XRefreshKeyboardMapping");
    library.bind(functions.XSelectInput, "XSelectInput");
    library.bind(functions.XSendEvent, "XSendEvent");
    library.bind(functions.XSetErrorHandler, "XSetErrorHandler");
    library.bind(functions.XSetIOErrorExitHandler, "XSetIOErrorExitHandler");
    library.bind(functions.XSetIOErrorHandler, "XSetIOErrorHandler");
    library.bind(functions.XSetSelectionOwner, "XSetSelectionOwner");
    library.bind(functions.XSync, "XSync");
    library.bind(functions.XUngrabKey, "XUngrabKey");
    library.bind(functions.XkbGetAutoRepeatRate, "XkbGetAutoRepeatRate");
    library.bind(functions.XkbSetDetectableAutoRepeat, "XkbSetDetectableAutoRepeat");
  }
};

// Kept apart from LoadedXlib so that a missing libXfixes makes only xfixes() fail, while xlib()
// still works.
struct LoadedXFixes {
  SharedLibrary library{"libXfixes.so.3"};
  XFixes functions;

  LoadedXFixes() {
    library.bind(functions.XFixesQueryExtension, "XFixesQueryExtension");
    library.bind(functions.XFixesSelectSelectionInput, "XFixesSelectSelectionInput");
  }
};

}  // namespace

// Never unloaded: an owner process forked from this one, and displays still open
// at exit, may call into them.
const Xlib& xlib() {
  // Initialisation of a local static runs once even when threads race for it. If the constructor
  // throws, the static stays uninitialised and the next call tries again.
  static const LoadedXlib* const loaded = new LoadedXlib();
  return loaded->functions;
}

const XFixes& xfixes() {
  static const LoadedXFixes* const loaded = new LoadedXFixes();
  return loaded->functions;
}

}  // namespace platform

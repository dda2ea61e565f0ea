// libX11 and its XFixes extension, opened on first use. The clipboard and the
// global hot keys are the only X clients here, and most runs of the command use
// neither; linking X11 loaded it and its dependencies at every start. Callers
// reach the functions through xlib() and xfixes(), whose members are named after
// them, and never call them directly, so that the program does not link X11.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform {

struct Xlib {
  decltype(&::XChangeProperty) XChangeProperty = nullptr;
  decltype(&::XCloseDisplay) XCloseDisplay = nullptr;
  decltype(&::XConvertSelection) XConvertSelection = nullptr;
  decltype(&::XCreateSimpleWindow) XCreateSimpleWindow = nullptr;
  decltype(&::XDeleteProperty) XDeleteProperty = nullptr;
  decltype(&::XDestroyWindow) XDestroyWindow = nullptr;
  decltype(&::XEventsQueued) XEventsQueued = nullptr;
  decltype(&::XExtendedMaxRequestSize) XExtendedMaxRequestSize = nullptr;
  decltype(&::XFlush) XFlush = nullptr;
  decltype(&::XFree) XFree = nullptr;
  decltype(&::XFreeModifiermap) XFreeModifiermap = nullptr;
  decltype(&::XGetAtomName) XGetAtomName = nullptr;
  decltype(&::XGetModifierMapping) XGetModifierMapping = nullptr;
  decltype(&::XGetSelectionOwner) XGetSelectionOwner = nullptr;
  decltype(&::XGetWindowProperty) XGetWindowProperty = nullptr;
  decltype(&::XGrabKey) XGrabKey = nullptr;
  decltype(&::XInternAtom) XInternAtom = nullptr;
  decltype(&::XKeysymToKeycode) XKeysymToKeycode = nullptr;
  decltype(&::XMaxRequestSize) XMaxRequestSize = nullptr;
  decltype(&::XNextEvent) XNextEvent = nullptr;
  decltype(&::XOpenDisplay) XOpenDisplay = nullptr;
  decltype(&::XPending) XPending = nullptr;
  decltype(&::XRefreshKeyboardMapping) XRefreshKeyboardMapping = nullptr;
  decltype(&::XSelectInput) XSelectInput = nullptr;
  decltype(&::XSendEvent) XSendEvent = nullptr;
  decltype(&::XSetErrorHandler) XSetErrorHandler = nullptr;
  decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler = nullptr;
  decltype(&::XSetIOErrorHandler) XSetIOErrorHandler = nullptr;
  decltype(&::XSetSelectionOwner) XSetSelectionOwner = nullptr;
  decltype(&::XSync) XSync = nullptr;
  decltype(&::XUngrabKey) XUngrabKey = nullptr;
  decltype(&::XkbGetAutoRepeatRate) XkbGetAutoRepeatRate = nullptr;
  decltype(&::XkbSetDetectableAutoRepeat) XkbSetDetectableAutoRepeat = nullptr;
};

struct XFixes {
  decltype(&::XFixesQueryExtension) XFixesQueryExtension = nullptr;
  decltype(&::XFixesSelectSelectionInput) XFixesSelectSelectionInput = nullptr;
};

// Load the library on the first call, from any thread; throw SharedLibraryError
// when it cannot be loaded (a later call tries again).
const Xlib& xlib();
const XFixes& xfixes();

}  // namespace platform

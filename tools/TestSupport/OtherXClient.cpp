/*
 * Holds key grabs over its own X connection. A refused grab comes back as an asynchronous X error,
 * so grab() installs a recording handler and syncs before it reads the result.
 */
#include "TestSupport/OtherXClient.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {
namespace {

int lastError = 0;
// Returning lets the test go on, where Xlib's default handler would end the program.
int recordError(Display*, XErrorEvent* error) {
  lastError = error->error_code;
  return 0;
}

KeyCode keycodeOf(Display* display, const std::string& keysym) {
  const KeySym symbol = XStringToKeysym(keysym.c_str());
  if (symbol == NoSymbol) throw std::runtime_error("no key symbol " + keysym);
  return XKeysymToKeycode(display, symbol);
}

}  // namespace

OtherXClient::OtherXClient() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
}

OtherXClient::~OtherXClient() { XCloseDisplay(display_); }

bool OtherXClient::grab(const std::string& keysym, unsigned int modifiers) {
  lastError = 0;
  XErrorHandler previous = XSetErrorHandler(recordError);
  XGrabKey(display_, keycodeOf(display_, keysym), modifiers, DefaultRootWindow(display_), False, GrabModeAsync,
           GrabModeAsync);
  // Waits until the server has handled the grab, so that a BadAccess for a combination held by
  // another client arrives while recordError is still installed.
  XSync(display_, False);
  XSetErrorHandler(previous);
  return lastError == 0;
}

void OtherXClient::ungrab(const std::string& keysym, unsigned int modifiers) {
  XUngrabKey(display_, keycodeOf(display_, keysym), modifiers, DefaultRootWindow(display_));
  XSync(display_, False);
}

bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

}  // namespace testsupport

/*
 * Puts text on the X11 clipboard by forking a process that owns the selection and answers paste
 * requests. writeString loads Xlib, forks twice and waits in readStatus, while the grandchild runs
 * serveSelection: it detaches, connects, takes the selection, reports, and then loops over events.
 * A pipe is the link between the two: a single zero byte means success, other text is the reason
 * for a failure, and end-of-file with nothing written means the owner died.
 */
#include "Platform/Workspace/Pasteboard.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"
#include "Platform/Runtime/Xlib.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace platform::Pasteboard {
namespace {

// libX11, opened on the first clipboard write (see Runtime/Xlib.hpp), by the
// caller, before the fork, so that the owner process only calls into it. Throws
// PasteboardError when it cannot be opened; a later call tries again.
const Xlib& loadXlib() {
  try {
    return xlib();
  } catch (const SharedLibraryError& error) {
    throw PasteboardError(std::string("The X11 library cannot be loaded: ") + error.what());
  }
}

// ---- The owner process. It runs in a forked copy of the caller, so it touches
// nothing of the caller's state and leaves only through _exit.

int ignoreXError(Display*, XErrorEvent*) { return 0; }  // e.g. a requestor window already gone
// Xlib ends the process through exit if this handler returns, which would run exit handlers copied
// from the caller.
int leaveOnXIOError(Display*) { _exit(0); }             // the display closed

void report(int fd, const std::string& message) {
  // An empty message says the selection is held; anything else is the reason not.
  std::string bytes = message.empty() ? std::string(1, '\0') : message;
  [[maybe_unused]] ssize_t ignored = write(fd, bytes.data(), bytes.size());
  // The close gives readStatus its end-of-file; the owner lives on, so without it the caller would
  // wait out its deadline.
  close(fd);
}

// Must run before the display is opened, or the connection's descriptor would be closed with the
// rest. The new session keeps the caller's terminal signals away, and the empty mask undoes any
// blocking the caller had set up.
void detachFromCaller(int keepFd) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
  // Nothing of the caller stays open, so a pipe it was started with (a test
  // runner's, a shell's $(…)) reaches end-of-file when the caller ends.
  close_range(3, static_cast<unsigned>(keepFd) - 1, 0);
  close_range(static_cast<unsigned>(keepFd) + 1, ~0U, 0);
}

Time serverTime(const Xlib& x, Display* display, Window window) {
  x.XSelectInput(display, window, PropertyChangeMask);
  // Appending nothing leaves the data alone but still makes the server send a PropertyNotify,
  // which carries the server's own time. ICCCM asks for such a time, not CurrentTime, when a
  // selection is taken.
  x.XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  do {
    x.XNextEvent(display, &event);
  } while (event.type != PropertyNotify);
  return event.xproperty.time;
}

struct Atoms {
  Atom clipboard, targets, timestamp, utf8, text, plainUtf8;
};

void answer(const Xlib& x, Display* display, const XSelectionRequestEvent& request, const Atoms& atoms, Time ownedSince,
            const std::string& text) {
  // Older requestors may leave the property as None; ICCCM then has the target atom serve as the
  // property.
  Atom property = request.property != None ? request.property : request.target;
  const Atom t = request.target;
  if (t == atoms.targets) {
    Atom offered[] = {atoms.targets, atoms.timestamp, atoms.utf8, XA_STRING, atoms.text, atoms.plainUtf8};
    x.XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), sizeof offered / sizeof offered[0]);
  } else if (t == atoms.timestamp) {
    // Xlib reads format 32 data as an array of long, even where long has 64 bits, so the value
    // must sit in one.
    long since = static_cast<long>(ownedSince);
    x.XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&since), 1);
  } else if (t == atoms.utf8 || t == XA_STRING || t == atoms.text || t == atoms.plainUtf8) {
    // TEXT leaves the encoding to the owner, so the reply names the type actually sent,
    // UTF8_STRING.
    Atom type = t == atoms.text ? atoms.utf8 : t;
    x.XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  } else {
    property = None;  // a form we do not offer
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  // None tells the requestor that the conversion was refused. A reply goes out either way, so the
  // requestor is not left waiting.
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  x.XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  x.XFlush(display);
}

[[noreturn]] void serveSelection(const Xlib& x, const std::string& displayName, const std::string& text, int statusFd) {
  detachFromCaller(statusFd);
  x.XSetErrorHandler(ignoreXError);
  x.XSetIOErrorHandler(leaveOnXIOError);
  Display* display = x.XOpenDisplay(displayName.c_str());
  if (display == nullptr) {
    report(statusFd, "Cannot open the X display '" + displayName + "'.");
    _exit(1);
  }
  // Both limits count units of 4 bytes, and the extended one is 0 when the server does not support
  // larger requests. answer sends the text in a single request, so it must fit with 64 bytes to
  // spare: 65535 units are 262140 bytes and allow 262076 bytes of text.
  long maxUnits = x.XExtendedMaxRequestSize(display);
  if (maxUnits == 0) maxUnits = x.XMaxRequestSize(display);
  if (text.size() + 64 > static_cast<std::size_t>(maxUnits) * 4) {
    report(statusFd, "The text is too large for the clipboard (" + std::to_string(text.size()) + " bytes).");
    _exit(1);
  }
  const Atoms atoms{
      x.XInternAtom(display, "CLIPBOARD", False), x.XInternAtom(display, "TARGETS", False),
      x.XInternAtom(display, "TIMESTAMP", False), x.XInternAtom(display, "UTF8_STRING", False),
      x.XInternAtom(display, "TEXT", False),      x.XInternAtom(display, "text/plain;charset=utf-8", False)};
  Window window = x.XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Time since = serverTime(x, display, window);
  x.XSetSelectionOwner(display, atoms.clipboard, window, since);
  // XSetSelectionOwner does not tell whether it took effect, so ownership is read back before
  // success is reported.
  if (x.XGetSelectionOwner(display, atoms.clipboard) != window) {
    report(statusFd, "Another program kept the clipboard.");
    _exit(1);
  }
  report(statusFd, "");
  for (;;) {
    XEvent event;
    x.XNextEvent(display, &event);
    if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) _exit(0);
    if (event.type == SelectionRequest) answer(x, display, event.xselectionrequest, atoms, since, text);
  }
}

// ---- The caller's side.

std::string readStatus(int fd) {
  std::string status;
  // One deadline covers all rounds, so interrupted polls and partial reads do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "The clipboard owner did not answer.";
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "The clipboard owner did not answer.";
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    status.append(buffer, static_cast<std::size_t>(got));
  }
  if (status.empty()) return "The clipboard owner ended unexpectedly.";
  return status == std::string(1, '\0') ? std::string() : status;
}

}  // namespace

void writeString(std::string_view text) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    throw PasteboardError("No X display: DISPLAY is not set, so there is no clipboard to write to.");
  }
  const std::string displayName(display);
  const std::string copy(text);
  const Xlib& x = loadXlib();
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) throw PasteboardError("Cannot start the clipboard owner.");
  pid_t child = fork();
  if (child < 0) {
    close(status[0]);
    close(status[1]);
    throw PasteboardError("Cannot start the clipboard owner.");
  }
  if (child == 0) {
    // A second fork lets the owner outlive us without ever becoming our zombie.
    close(status[0]);
    pid_t owner = fork();
    if (owner == 0) serveSelection(x, displayName, copy, status[1]);
    // If the second fork failed, the pipe closes with nothing written and readStatus reports that
    // the owner ended unexpectedly; childStatus itself is not consulted.
    _exit(owner < 0 ? 1 : 0);
  }
  // Our own write end must be closed before reading, or the pipe would never reach end-of-file.
  close(status[1]);
  int childStatus = 0;
  while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
  }
  std::string problem = readStatus(status[0]);
  close(status[0]);
  if (!problem.empty()) throw PasteboardError(problem);
}

}  // namespace platform::Pasteboard

// Another program on the test's X display, for tests of system-wide hot keys: a
// second X connection of its own that grabs key combinations as any other program
// would, and presses keys through xdotool.
#pragma once

#include <string>

struct _XDisplay;

namespace testsupport {

class OtherXClient {
 public:
  // Connects to $DISPLAY; throws std::runtime_error when it cannot.
  OtherXClient();
  ~OtherXClient();
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  // Grabs the key named by the X key symbol `keysym` ("k", "F5") with the X
  // modifier mask `modifiers` on the root window; whether the server granted it.
  bool grab(const std::string& keysym, unsigned int modifiers);
  void ungrab(const std::string& keysym, unsigned int modifiers);

 private:
  ::_XDisplay* display_;
};

// Runs `xdotool <arguments>` (key presses on $DISPLAY); whether it succeeded.
bool xdotool(const std::string& arguments);

}  // namespace testsupport

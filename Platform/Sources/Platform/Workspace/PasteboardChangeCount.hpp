// How often the general pasteboard (the X11 CLIPBOARD selection) has changed
// hands since the first call: a count that grows by one each time a program
// takes the clipboard, read through XFixes selection-owner events. Callers
// compare two readings to learn that something new was copied without reading
// it. Without an X display the count stays 0. Safe to call from any thread.
#pragma once

#include <cstdint>

namespace platform::Pasteboard {

std::int64_t changeCount();

}  // namespace platform::Pasteboard

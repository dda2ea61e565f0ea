/*
 * Every unread case gets the same strict slot; the log keeps only the first reason.
 */
#include "ZivuZoveCore/Engine/FlowShellUnread.hpp"

#include <utility>

namespace zivuzove {

FlowShellSlot flowShellNotRead(FlowShellUnread what, std::optional<FlowShellUnread>* log) {
  if (log && !log->has_value()) *log = std::move(what);
  return FlowShellSlot::unread;
}

}  // namespace zivuzove

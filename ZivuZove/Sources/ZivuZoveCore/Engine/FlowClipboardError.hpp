// The failure of a clipboard step that found no clipboard to write to (no X
// display) or could not take it. The run loop records its description as the
// step's message.
#pragma once

#include "TarnKit/Utilities/LocalizedError.hpp"

#include <string>

namespace zivuzove {

class FlowClipboardError : public tarnkit::LocalizedError {
 public:
  // `reason` is the clipboard's own English explanation.
  explicit FlowClipboardError(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  std::string description() const override;

 private:
  std::string reason_;
};

}  // namespace zivuzove

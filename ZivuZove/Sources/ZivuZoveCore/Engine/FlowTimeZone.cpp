#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <unicode/timezone.h>

namespace zivuzove {

std::unique_ptr<icu::TimeZone> currentTimeZone() {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

// Out of line, as the destructor is: the system zone's owner needs the whole type.
FlowTimeZone::FlowTimeZone() = default;
FlowTimeZone::FlowTimeZone(const icu::TimeZone& zone) : given_(&zone) {}
FlowTimeZone::~FlowTimeZone() = default;

const icu::TimeZone& FlowTimeZone::get() const {
  if (given_ != nullptr) return *given_;
  std::call_once(read_, [this] { system_ = currentTimeZone(); });
  return *system_;
}

}  // namespace zivuzove

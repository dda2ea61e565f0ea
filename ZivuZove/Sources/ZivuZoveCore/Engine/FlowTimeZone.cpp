#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

namespace zivuzove {

std::unique_ptr<icu::TimeZone> currentTimeZone() {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

const icu::TimeZone& FlowTimeZone::get() const {
  if (given_ != nullptr) return *given_;
  std::call_once(read_, [this] { system_ = currentTimeZone(); });
  return *system_;
}

}  // namespace zivuzove

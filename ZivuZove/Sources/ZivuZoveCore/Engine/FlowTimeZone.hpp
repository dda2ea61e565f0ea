// The time zone that date variables and time-window conditions use. Most
// templates and conditions use none, and reading the system's zone costs more
// than rendering them, so a run's zone is read when something first asks for it
// and is then the same for the rest of the run.
#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <mutex>

// Named only: ICU's time-zone header is large, and only the files that compute
// with a zone include it.
U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace zivuzove {

// The system's time zone as it is at the call (TZ, else /etc/localtime): a zone
// the system changes while the process runs is seen at the next call. Any
// thread may call it.
std::unique_ptr<icu::TimeZone> currentTimeZone();

class FlowTimeZone {
 public:
  // The system's zone, read at the first get().
  FlowTimeZone();
  // `zone` itself, which must outlive this; implicit, so that a caller holding a
  // zone passes it where a FlowTimeZone is asked for.
  FlowTimeZone(const icu::TimeZone& zone);  // NOLINT(google-explicit-constructor)
  FlowTimeZone(const FlowTimeZone&) = delete;
  FlowTimeZone& operator=(const FlowTimeZone&) = delete;
  ~FlowTimeZone();

  const icu::TimeZone& get() const;
  operator const icu::TimeZone&() const { return get(); }  // NOLINT(google-explicit-constructor)

 private:
  const icu::TimeZone* given_ = nullptr;
  mutable std::once_flag read_;
  mutable std::unique_ptr<icu::TimeZone> system_;
};

}  // namespace zivuzove

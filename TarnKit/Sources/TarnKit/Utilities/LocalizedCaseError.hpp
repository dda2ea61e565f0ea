// Base of the error types whose cases are a std::variant of payload structs: it
// answers which case an error is, hands out its payload, compares two errors by
// case and payload, and reads the description in the language current at that
// moment. `Derived` keeps the variant as `value_` (made a friend of this base)
// and gives `localizedDescription(TarnLanguage)`.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

#include <string>
#include <variant>

namespace tarnkit {

template <class Derived>
class LocalizedCaseError : public LocalizedError {
 public:
  const auto& value() const { return self().value_; }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value());
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value());
  }

  std::string description() const override { return self().localizedDescription(TarnLanguage::current()); }

  friend bool operator==(const Derived& a, const Derived& b) { return a.value() == b.value(); }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace tarnkit

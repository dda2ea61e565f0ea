// Base of every kit and workflow error type. The description is produced when it
// is read, in the language current at that moment, so an error raised before a
// language change still reads in the new language.
#pragma once

#include <exception>
#include <string>

namespace tarnkit {

class LocalizedError : public std::exception {
 public:
  // The user-visible text in the current language.
  virtual std::string description() const = 0;
  // The other parts of the localized-error contract; empty unless a type says so.
  virtual std::string failureReason() const { return {}; }
  virtual std::string recoverySuggestion() const { return {}; }

  // std::exception's text is the English-or-current description, kept alive here.
  const char* what() const noexcept override;

 private:
  mutable std::string whatCache_;
};

// The user-visible text of any failure: a LocalizedError's description in the
// current language, another exception's own text, "Unknown error" for anything else.
std::string describeError(std::exception_ptr error);

}  // namespace tarnkit

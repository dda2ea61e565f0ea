// A shared library loaded on first use. Libraries that only some commands need
// (HTTP, the keyring) are opened here when first called instead of at program
// start, where loading them and their dependencies would cost every command,
// including the many that never use them.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace platform {

class SharedLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedLibrary {
 public:
  // Opens the first of `sonames` that loads; throws SharedLibraryError naming them.
  explicit SharedLibrary(std::initializer_list<const char*> sonames);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of `name` as a function pointer of type F; throws when missing.
  template <class F>
  F* function(const char* name) const {
    return reinterpret_cast<F*>(address(name));
  }

  // Binds a function pointer member to the symbol of the same name.
  template <class F>
  void bind(F*& target, const char* name) const {
    target = function<F>(name);
  }

  const std::string& name() const { return name_; }

 private:
  void* address(const char* name) const;
  void* handle_ = nullptr;
  std::string name_;
};

}  // namespace platform

/*
 * Wraps dlopen and dlsym so that failures surface as SharedLibraryError; pointers handed out hold
 * only while the object keeps its library open.
 */
#include "Platform/Runtime/SharedLibrary.hpp"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> sonames) {
  std::string tried;
  for (const char* soname : sonames) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      name_ = soname;
      return;
    }
    const char* why = dlerror();
    // Collects the reason for each failed name, so the final error covers them all.
    tried += std::string(tried.empty() ? "" : "; ") + (why ? why : soname);
  }
  throw SharedLibraryError("Cannot load a required library: " + tried);
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* SharedLibrary::address(const char* name) const {
  dlerror();
  void* symbol = dlsym(handle_, name);
  // A symbol that resolves to null counts as missing too.
  if (symbol == nullptr) throw SharedLibraryError("Symbol " + std::string(name) + " is missing from " + name_);
  return symbol;
}

}  // namespace platform

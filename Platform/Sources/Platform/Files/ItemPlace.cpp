/*
 * Looks up which file a name in an open folder holds and compares it with the file expected there,
 * reads the text of links of unknown length, and makes random hidden names that fit the limit for
 * a file name.
 */
#include "Platform/Files/ItemPlace.hpp"

#include "Platform/Text/Text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace platform::fileops {
namespace fs = std::filesystem;

// The expected file stays empty, so requireExpected accepts whatever such a place holds.
ItemPlace ItemPlace::atPath(const fs::path& path) { return {.folder = AT_FDCWD, .name = path.string(), .shown = path}; }

std::optional<ItemIdentity> ItemPlace::identityNow() const {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return ItemIdentity::of(st);
}

void ItemPlace::requireExpected() const {
  if (!expected) return;
  const std::optional<ItemIdentity> now = identityNow();
  if (now && *now != *expected) throw ItemReplaced(shown);
}

std::optional<std::string> linkTextAt(int folder, const char* name, off_t sizeHint) {
  // One byte more than the hint, so that a text of the hinted length does not fill the room: a
  // hint of 10 gives 11 bytes and one read is enough. Without a hint the room starts at 256.
  std::string text(static_cast<std::size_t>(sizeHint > 0 ? sizeHint : 255) + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name, text.data(), text.size());
    if (length < 0) return std::nullopt;
    // A text that filled the room may have been cut: read again into more.
    if (static_cast<std::size_t>(length) < text.size()) return text.substr(0, static_cast<std::size_t>(length));
    text.resize(text.size() * 2);
  }
}

std::string hiddenNameBeside(const std::string& name, std::string_view mark) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix = ".";
  for (int i = 0; i < 10; ++i) suffix += letters[random() % (sizeof letters - 1)];
  suffix += mark;
  // With no mark the suffix takes 11 bytes, which leaves 255 - 1 - 11 = 243 for the name.
  return "." + std::string(text::prefixFittingBytes(name, 255 - 1 - suffix.size())) + suffix;
}

ItemReplaced::ItemReplaced(fs::path path)
    : std::runtime_error("The path no longer leads to the item it was checked for: " + path.string()),
      path_(std::move(path)) {}

}  // namespace platform::fileops

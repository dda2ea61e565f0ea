// The desktop's workspace services: opening URLs, files and applications with the
// user's default handlers, and showing an item in the file manager. Backed by GIO
// (default handlers and desktop entries) and the session bus. The workflow engine's
// open and reveal steps call it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::Workspace {

// Where the text of a URL came from. Text that outside input (a file name, the
// clipboard, a program's output) could have chosen may only open web pages and
// files; a scheme its author wrote down may open anything it has a handler for.
enum class URLSource { trusted, outsideInput };

// The scheme of `text` (before its first ":") when the text begins with one, as
// RFC 3986 spells schemes; nothing otherwise.
std::optional<std::string> urlScheme(std::string_view text);

// Hands the URL to the default handler of its scheme (a "file" URL to the default
// application of the file's type). False when the text has no scheme, when the
// scheme is refused for its source, or when no handler takes it.
bool openURL(std::string_view url, URLSource source);

// Opens an existing file or folder with the default application of its type.
bool openFile(const std::filesystem::path& path);

// Launches the application whose desktop entry has the id `name` + ".desktop" or,
// failing that, the name `name` (both compared ignoring case). False when there is
// none or it could not be launched.
bool openApplication(std::string_view name);

// Shows the item selected in the file manager (org.freedesktop.FileManager1
// ShowItems on the session bus); when no file manager answers, opens the item's
// folder instead. Returns whether either happened.
bool revealInFileManager(const std::filesystem::path& item);

}  // namespace platform::Workspace

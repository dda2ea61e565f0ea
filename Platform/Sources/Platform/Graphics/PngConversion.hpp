// Conversion of an image file's bytes (TIFF, BMP, JPEG, GIF, ...) to PNG, the
// stand-in for the system's bitmap image representation. Backed by gdk-pixbuf,
// opened on first use. The feedback service converts clipboard images with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Images with more pixels than this are not decoded: a few bytes of a
// compressed format can announce a picture that would not fit in memory.
inline constexpr long long maxConvertedImagePixels = 100'000'000;

// The PNG encoding of `data`, an image of the MIME type `mimeType`; nothing when
// the type has no reader, the data does not decode as that type, the picture
// has more than maxConvertedImagePixels pixels, or gdk-pixbuf is not installed.
std::optional<std::string> pngFromImageData(std::string_view data, std::string_view mimeType);

}  // namespace platform

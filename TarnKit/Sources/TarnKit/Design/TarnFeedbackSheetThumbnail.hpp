// The picture on an attachment tile of the feedback form: the attachment's bytes
// decoded through Qt's image readers and cut to fill the tile's frame. The header
// is read first; an image that announces more pixels than a thumbnail may cost
// is never decoded, so a few bytes cannot make the form allocate gigabytes.
// Main thread or any other; no shared state.
#pragma once

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>

namespace tarnkit {

// Larger pictures (about 8K by 6K) are not decoded for a thumbnail.
inline constexpr long long maxFeedbackThumbnailSourcePixels = 50'000'000;

// `data` scaled to fill `frame` (aspect fill, centred crop); nothing when it is
// not an image Qt can read or its header announces too many pixels.
std::optional<QImage> tarnFeedbackThumbnail(std::string_view data, QSize frame);

}  // namespace tarnkit

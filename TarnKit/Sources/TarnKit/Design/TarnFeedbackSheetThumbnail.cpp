/*
 * Decodes in two steps: the header's size is checked against the limit and used to pick the target
 * size, then the pixels are read, scaled and cropped.
 */
#include "TarnKit/Design/TarnFeedbackSheetThumbnail.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace tarnkit {

std::optional<QImage> tarnFeedbackThumbnail(std::string_view data, QSize frame) {
  if (data.empty() || frame.isEmpty()) return std::nullopt;
  // Wraps the caller's bytes without copying, so data must stay valid until the read is done.
  QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The size comes from the header alone; a reader that cannot tell it is not trusted.
  const QSize source = reader.size();
  if (!source.isValid() || source.isEmpty()) return std::nullopt;
  if (static_cast<long long>(source.width()) * source.height() > maxFeedbackThumbnailSourcePixels) return std::nullopt;

  // For a 400x200 source and a 100x100 frame, filled is 200x100 and the crop below starts at (50,
  // 0).
  const QSize filled = source.scaled(frame, Qt::KeepAspectRatioByExpanding);
  if (reader.supportsOption(QImageIOHandler::ScaledSize)) reader.setScaledSize(filled);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.size() != filled) image = image.scaled(filled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QPoint corner((filled.width() - frame.width()) / 2, (filled.height() - frame.height()) / 2);
  return image.copy(QRect(corner, frame));
}

}  // namespace tarnkit

// Gallery entries of the app emblems: each identity in white glass (the cached
// image the emblem view shows, on a dark plate so the white reads) and in a flat
// tone (drawn straight into a layer), and one contact sheet of them all.
#include "Gallery.hpp"

#include "TarnKit/Design/Emblems/TarnAppEmblem.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemRenderer.hpp"

#include <QPainter>

namespace {

using tarnkit::TarnAppIdentity;
using tarnkit::TarnEmblemRenderer;

constexpr int tileSide = 96;
const QColor plateColor(44, 52, 72);
const QColor paperColor(250, 251, 253);

tarnkit::TarnEmblemTone flatTone() {
  return tarnkit::TarnEmblemTone::flatLight(QColor(38, 84, 214), QColor(255, 138, 31));
}

void paintGlassTile(QPainter& painter, const QRectF& rect, TarnAppIdentity app) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(plateColor);
  painter.drawRoundedRect(rect, rect.width() * 0.22, rect.width() * 0.22);
  painter.restore();
  tarnkit::TarnAppEmblem::paintEmblem(painter, rect, app, rect.width(), false, Qt::white);
}

void paintFlatTile(QPainter& painter, const QRectF& rect, TarnAppIdentity app) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(220, 224, 232));
  painter.setBrush(paperColor);
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), rect.width() * 0.22, rect.width() * 0.22);
  painter.restore();
  // The flat emblem goes through a layer of its own, as a caller's context would
  // provide, at the painter's device resolution.
  const int pixels = int(rect.width() * painter.device()->devicePixelRatioF());
  QImage layer = TarnEmblemRenderer::renderBitmap(app, pixels, flatTone());
  layer.setDevicePixelRatio(painter.device()->devicePixelRatioF());
  painter.drawImage(rect.topLeft(), layer);
}

class TileView : public QWidget {
 public:
  TileView(TarnAppIdentity app, bool glass) : app_(app), glass_(glass) { resize(tileSide, tileSide); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF tile(0, 0, tileSide, tileSide);
    glass_ ? paintGlassTile(painter, tile, app_) : paintFlatTile(painter, tile, app_);
  }

 private:
  TarnAppIdentity app_;
  bool glass_;
};

// Every identity as a glass and a flat tile with its raw value underneath.
class ContactSheet : public QWidget {
 public:
  ContactSheet() { resize(columns * cellWidth + 2 * margin, rows() * cellHeight + 2 * margin); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const auto& cases = TarnAppIdentity::allCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const qreal x = margin + qreal(i % columns) * cellWidth;
      const qreal y = margin + qreal(i / columns) * cellHeight;
      paintGlassTile(painter, QRectF(x, y, tile, tile), cases[i]);
      paintFlatTile(painter, QRectF(x + tile + 4, y, tile, tile), cases[i]);
      painter.setPen(Qt::black);
      painter.drawText(QRectF(x, y + tile + 2, 2 * tile + 4, 16), Qt::AlignHCenter,
                       QString::number(i) + " " + QString::fromLatin1(cases[i].rawValue()));
    }
  }

 private:
  static constexpr int columns = 8, tile = 64, cellWidth = 2 * tile + 20, cellHeight = tile + 28, margin = 12;
  static int rows() { return int((TarnAppIdentity::count + columns - 1) / columns); }
};

std::vector<kitgallery::GalleryEntry> emblemEntries() {
  std::vector<kitgallery::GalleryEntry> entries;
  for (TarnAppIdentity app : TarnAppIdentity::allCases()) {
    const std::string stem = "emblem-" + std::string(app.rawValue());
    entries.push_back({.name = stem + "-glass", .make = [app](const kitgallery::GalleryContext&) {
                         return std::make_unique<TileView>(app, /*glass=*/true);
                       }});
    entries.push_back({.name = stem + "-flat", .make = [app](const kitgallery::GalleryContext&) {
                         return std::make_unique<TileView>(app, /*glass=*/false);
                       }});
  }
  entries.push_back({.name = "emblem-contact-sheet",
                     .make = [](const kitgallery::GalleryContext&) { return std::make_unique<ContactSheet>(); }});
  return entries;
}

const kitgallery::GalleryRegistration emblemRegistration(emblemEntries());

}  // namespace

// The tone an emblem is drawn in, and the paints every emblem drawing takes from
// it. A tone is two colours and a mode: white glass (the tone of every rendered
// image, where cut-outs erase) or flat (a caller's two colours, where cut-outs
// are painted in a pale blue-grey). Tones and paints are immutable values and
// may be shared between threads.
#pragma once

#include <QColor>

#include <variant>

namespace tarnkit {

// What a drawing applies to one shape: a colour with normal blending, or an
// erasure that multiplies the coverage under the shape by (1 - alpha).
class TarnFlatPaint {
 public:
  struct Color {
    QColor color;
  };
  struct Cutout {
    qreal alpha;  // 0 to 1
  };

  static TarnFlatPaint color(const QColor& color) { return TarnFlatPaint(Color{color}); }
  static TarnFlatPaint cutout(qreal alpha) { return TarnFlatPaint(Cutout{alpha}); }

  bool isCutout() const { return std::holds_alternative<Cutout>(value_); }
  const std::variant<Color, Cutout>& value() const { return value_; }

 private:
  explicit TarnFlatPaint(std::variant<Color, Cutout> value) : value_(value) {}
  std::variant<Color, Cutout> value_;
};

class TarnEmblemTone {
 public:
  TarnEmblemTone(const QColor& primaryColor, const QColor& accentColor, bool isWhiteGlass)
      : primaryColor_(primaryColor), accentColor_(accentColor), isWhiteGlass_(isWhiteGlass) {}

  // White at 0.98 for the shapes, white at 0.72 for the accents; made once.
  static const TarnEmblemTone& whiteGlass();
  static TarnEmblemTone flatLight(const QColor& primary, const QColor& accent) {
    return TarnEmblemTone(primary, accent, /*isWhiteGlass=*/false);
  }

  const QColor& primaryColor() const { return primaryColor_; }
  const QColor& accentColor() const { return accentColor_; }
  bool isWhiteGlass() const { return isWhiteGlass_; }

  // ---- paints ---------------------------------------------------------------------
  TarnFlatPaint primary() const { return TarnFlatPaint::color(primaryColor_); }
  TarnFlatPaint accent() const { return TarnFlatPaint::color(accentColor_); }
  TarnFlatPaint mid() const { return primaryAlpha(0.46); }
  TarnFlatPaint soft() const { return primaryAlpha(isWhiteGlass_ ? 0.16 : 0.11); }
  TarnFlatPaint stroke() const { return primaryAlpha(isWhiteGlass_ ? 0.42 : 0.28); }
  // The colour with its alpha replaced (not multiplied) by `alpha`.
  TarnFlatPaint primaryAlpha(qreal alpha) const;
  TarnFlatPaint accentAlpha(qreal alpha) const;
  // White glass: an erasure 15 % stronger than asked, at least 0.55 and at most 1.
  // Flat: the pale cut-out colour at exactly `alpha`.
  TarnFlatPaint cutout(qreal alpha) const;
  // Small accents sitting on a primary shape: a hole in white glass, the accent
  // colour in flat tones.
  TarnFlatPaint onPrimaryAccent() const;

  // The pale blue-grey that stands for a cut-out in flat tones.
  static QColor flatCutoutColor(qreal alpha);

 private:
  QColor primaryColor_;
  QColor accentColor_;
  bool isWhiteGlass_;
};

}  // namespace tarnkit

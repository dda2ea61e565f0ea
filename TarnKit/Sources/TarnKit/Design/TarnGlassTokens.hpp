// The thirteen shared colours of the glass look: translucent white surfaces,
// borders and texts, three state colours and two accents. Each is built once on
// first use (thread-safe) and shared by every view that reads it.
#pragma once

#include <QColor>

namespace tarnkit {

struct TarnGlassTokens {
  static const QColor& surface1();      // card fill
  static const QColor& surface2();      // button, field and capsule fill
  static const QColor& surface3();      // active button fill
  static const QColor& borderSubtle();  // hairlines of cards, buttons, fields, banners
  static const QColor& borderStrong();  // active button border
  static const QColor& textPrimary();
  static const QColor& textSecondary();
  static const QColor& textMuted();
  static const QColor& success();
  static const QColor& warning();
  static const QColor& danger();
  static const QColor& accentViolet();
  static const QColor& accentCyan();
};

}  // namespace tarnkit

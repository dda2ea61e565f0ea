// Gives a text field the glass look: no system frame, the system font at 12.5,
// `textPrimary` text, padding inside, over a `surface2` rounded rectangle with a
// hairline `borderSubtle` border. Works on QLineEdit, on the plain and rich text
// editors, and on any other widget (the padding then becomes its contents
// margins). The background is painted by a small helper object owned by the
// field. Main thread.
#pragma once

class QWidget;

namespace tarnkit {

struct TarnGlassInputFieldOptions {
  double cornerRadius = 8;
  double horizontalPadding = 10;
  double verticalPadding = 7;
};

void tarnGlassInputField(QWidget& field, TarnGlassInputFieldOptions options);

}  // namespace tarnkit

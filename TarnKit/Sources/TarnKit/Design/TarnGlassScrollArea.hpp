// The vertical scroll area of the kit's sheets: no frame, no horizontal bar, a
// thin translucent bar on the dark ground, and a see-through page, so the
// sheet's ground shows behind the cards. The feedback form and the version and
// logs sheet fill their window with one. Main thread.
#pragma once

#include <QScrollArea>

namespace tarnkit {

// Holds `page`, which it resizes to its width.
QScrollArea* tarnGlassScrollArea(QWidget* page);

}  // namespace tarnkit

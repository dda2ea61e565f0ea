// The look of the kit's menus in right-to-left languages. Qt's own menu style
// mirrors the places of a menu item's parts, but then draws the label and the
// shortcut aligned to the left of their places: the label starts in the middle
// of the menu and the shortcut sits against its left border without padding.
// The kit's menus draw each item in the menu's own direction instead, so the
// label runs from the right edge and the shortcut keeps, at the left, the
// padding it has at the right in left-to-right menus. The main menu and the
// language menu give it to every menu they build. Main thread.
#pragma once

class QMenu;

namespace tarnkit {

void tarnUseKitMenuStyle(QMenu& menu);

}  // namespace tarnkit

// Moving items to the user's Trash in the freedesktop layout, so that desktop file
// managers list them and can restore them: the item goes to files/ and a
// .trashinfo record with its original path and deletion time goes to info/. The
// file actions call it for their move-to-Trash step.
#pragma once

#include "Platform/Files/HeldItem.hpp"

#include <filesystem>

namespace platform {

// Moves the item (a file, a folder or a symbolic link, which is not followed) to the
// Trash and returns its new path inside the Trash's files/ folder.
//
// An item on the home Trash's file system goes to $XDG_DATA_HOME/Trash (else
// ~/.local/share/Trash), in one rename: through the home Trash's own mount when
// the item is reached through another mount of that file system (a bind mount),
// else copied. An item on another file system goes to that file system's own
// Trash at its top, the top being found from where the item really is (a linked
// folder, or a bind mount of a folder on that disk, leads to the disk's own
// mount): $topdir/.Trash/$uid when the administrator prepared a shared .Trash, a
// real folder with the sticky bit; else $topdir/.Trash-$uid. When neither can be
// used it is copied into the home Trash. A copy keeps the owner, mode, times and
// extended attributes; then what was copied is removed, and what arrived in a
// folder or changed while it was copied stays where it was.
//
// An item's name in the Trash is shortened where it and its record's name would
// not fit the file system (at a character, keeping the extension where it
// fits); the record keeps the original path whole, so restoring gives the name
// back.
//
// Nothing goes into a folder the user does not own: a Trash folder and its
// files/ and info/ are used only when each is a folder owned by the user that
// no one else may write to, and not a link. In the home Trash, which no other
// user's files share, the user's group may write to them too (folders made
// under umask 002), and the Trash folder itself may be a link the user made;
// what it leads to is held to the same rule. Missing ones are made with mode
// 0700. They are checked as opened and written through the open folders, so one
// swapped in after the check receives nothing.
//
// Throws std::system_error (std::filesystem::filesystem_error for copies) naming
// the path and the system's reason when the item cannot be trashed, or the home
// Trash folder that fails the rule; the item stays where it was then, and no
// Trash holds a copy or a record of it (an item on a read-only disk is not
// copied at all). Throws fileops::ItemsLeftBehind when a copy moved all but
// what arrived or changed meanwhile, and fileops::NotMovedInUse when a file
// copied alone was being written meanwhile (it stays, and so does nothing of
// it in the Trash).
//
// Any thread may call it; it keeps no state.
std::filesystem::path moveToTrash(const std::filesystem::path& item);

// The same for an item held since it was checked: it is reached from its held
// folder and trashed only while its name holds that very file; another file
// there, swapped in at any moment, throws fileops::ItemReplaced and stays where
// it is.
std::filesystem::path moveToTrash(const fileops::HeldItem& item);

}  // namespace platform

/*
 * Turns the host's options into a menu bar and sends triggered items either to host callbacks or
 * to the focused widget and active window. Items with callbacks go through handleMenuAction, which
 * validates the stored binding before running it; standard items go straight to
 * tarnSendStandardAction. The registries are keyed by raw QAction and QMenu pointers, so entries
 * have to be erased before the objects they name are deleted. aboutToShow drives menuNeedsUpdate,
 * which refreshes a fixed menu in place but empties and refills a submenu that has a registered
 * builder.
 */
#include "TarnKit/Design/TarnAppMenuController.hpp"

#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/Design/TarnMenuStyle.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarnkit {

namespace {

// Menu titles are plain text: a "&" is shown as itself, never taken as the
// marker of a keyboard mnemonic.
QString qs(const std::string& text) { return QString::fromStdString(text).replace('&', "&&"); }

// Windows the App menu's Hide took away, so that Show All brings back only those.
constexpr const char* hiddenByAppProperty = "tarnHiddenByApp";

// A null slot means that tarnSendStandardAction carries the action out itself instead of looking
// for a widget that has the slot.
struct StandardActionInfo {
  std::string_view selector;
  const char* slot;  // the widget slot that handles it, for edit actions
};

StandardActionInfo standardActionInfo(TarnStandardAction action) {
  switch (action) {
    case TarnStandardAction::hide: return {"hide:", nullptr};
    case TarnStandardAction::hideOtherApplications: return {"hideOtherApplications:", nullptr};
    case TarnStandardAction::unhideAllApplications: return {"unhideAllApplications:", nullptr};
    case TarnStandardAction::terminate: return {"terminate:", nullptr};
    case TarnStandardAction::undo: return {"undo:", "undo()"};
    case TarnStandardAction::redo: return {"redo:", "redo()"};
    case TarnStandardAction::cut: return {"cut:", "cut()"};
    case TarnStandardAction::copy: return {"copy:", "copy()"};
    case TarnStandardAction::paste: return {"paste:", "paste()"};
    case TarnStandardAction::selectAll: return {"selectAll:", "selectAll()"};
    case TarnStandardAction::performMiniaturize: return {"performMiniaturize:", nullptr};
    case TarnStandardAction::performClose: return {"performClose:", nullptr};
    case TarnStandardAction::arrangeInFront: return {"arrangeInFront:", nullptr};
  }
  return {"", nullptr};
}

// Walks from the focus widget up through its parents and calls the first object whose meta-object
// knows the slot, inherited slots included. With a line edit focused, undo() reaches the line edit
// itself; with a plain child of a text editor focused, the walk goes on to the editor. Without a
// focus widget, or when no object has the slot, nothing happens.
void sendEditAction(const char* slot) {
  const QByteArray signature = QMetaObject::normalizedSignature(slot);
  for (QObject* responder = QApplication::focusWidget(); responder != nullptr; responder = responder->parent()) {
    if (responder->metaObject()->indexOfMethod(signature) >= 0) {
      // indexOfMethod wants the full signature but invokeMethod the bare name, so undo() is cut to
      // undo.
      const QByteArray name = signature.left(signature.indexOf('('));
      QMetaObject::invokeMethod(responder, name.constData());
      return;
    }
  }
}

}  // namespace

std::string_view tarnStandardActionSelector(TarnStandardAction action) { return standardActionInfo(action).selector; }

void tarnSendStandardAction(TarnStandardAction action) {
  if (const char* slot = standardActionInfo(action).slot) {
    sendEditAction(slot);
    return;
  }
  QWidget* active = QApplication::activeWindow();
  switch (action) {
    case TarnStandardAction::hide:
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow()) {
          // Only windows visible at this moment are marked; one that was already hidden stays
          // hidden after Show All.
          window->setProperty(hiddenByAppProperty, true);
          window->hide();
        }
      }
      break;
    case TarnStandardAction::unhideAllApplications:
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(hiddenByAppProperty).toBool()) {
          window->setProperty(hiddenByAppProperty, false);
          window->show();
        }
      }
      break;
    case TarnStandardAction::hideOtherApplications: break;  // other applications are not ours to hide on this desktop
    case TarnStandardAction::terminate: QCoreApplication::quit(); break;
    case TarnStandardAction::performMiniaturize:
      if (active != nullptr) active->showMinimized();
      break;
    case TarnStandardAction::performClose:
      if (active != nullptr) active->close();
      break;
    case TarnStandardAction::arrangeInFront:
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && window != active) window->raise();
      }
      // Raised after the others, so that the active window ends up on top of them.
      if (active != nullptr) active->raise();
      break;
    default: break;
  }
}

// Builds Qt's portable shortcut text and parses it: key z with shift and command becomes
// Ctrl+Shift+Z. Command maps to Ctrl and control to Meta, so the two stay distinct. With an empty
// key the modifiers are ignored and the item gets no shortcut.
QKeySequence tarnKeySequence(const std::string& key, TarnModifierFlags modifiers) {
  if (key.empty()) return {};
  QString text;
  if (modifiers & TarnModifier::command) text += "Ctrl+";
  if (modifiers & TarnModifier::control) text += "Meta+";
  if (modifiers & TarnModifier::option) text += "Alt+";
  if (modifiers & TarnModifier::shift) text += "Shift+";
  text += qs(key).toUpper();
  return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// The bar shows menus in the order of the addMenu calls: App, File if it has items, Edit, the
// custom menus, Window. options_ is filled first because the builders and the title closures read
// it.
TarnAppMenuController::TarnAppMenuController(TarnAppMenuOptions options) : options_(std::move(options)) {
  mainMenu_ = new QMenuBar();
  // Added to the bar last, in buildWindowMenu. It does not come from makeMenu, so its aboutToShow
  // connection is made there too.
  windowsMenu_ = new QMenu(qs(text("Window", "Pencere")), mainMenu_);
  followLanguage(windowsMenu_);

  QMenu* appMenu = makeMenu(qs(options_.appName));
  // Has to come before buildAppMenu, which finds its menu as the last one in the bar.
  mainMenu_->addMenu(appMenu);
  buildAppMenu();

  if (!options_.fileMenuItems.empty()) {
    QMenu* file = makeMenu(qs(text("File", "Dosya")));
    menuTitleUpdaters_[file] = [this] { return text("File", "Dosya"); };
    appendElements(file, options_.fileMenuItems);
    mainMenu_->addMenu(file);
  }

  buildEditMenu();

  for (const TarnCustomMenu& custom : options_.customMenus) {
    QMenu* menu = makeMenu(qs(custom.title()));
    menuTitleUpdaters_[menu] = custom.title;
    appendElements(menu, custom.elements);
    mainMenu_->addMenu(menu);
  }

  buildWindowMenu();
}

// A window that took the bar as its child may have deleted it already. The QPointer is null by
// then, and deleting null does nothing; otherwise the bar goes here, together with the menus
// parented to it.
TarnAppMenuController::~TarnAppMenuController() { delete mainMenu_.data(); }

// Asks options_.language() on each call, so the title closures give the text of the language in
// force when they run, not when the menu was built.
std::string TarnAppMenuController::text(std::string_view en, std::string_view tr) const {
  return tarnText(en, tr, std::nullopt, options_.language());
}

// Without a parent the menu belongs to the bar. A submenu is parented to its enclosing menu, and
// menuNeedsUpdate checks for that before deleting it.
QMenu* TarnAppMenuController::makeMenu(const QString& title, QWidget* parent) {
  auto* menu = new QMenu(title, parent != nullptr ? parent : mainMenu_.data());
  followLanguage(menu);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
  return menu;
}

void TarnAppMenuController::followLanguage(QMenu* menu) const {
  // A menu is a window of its own: it takes the interface language's direction
  // from here, not from the window it opens over.
  tarnUseKitMenuStyle(*menu);
  menu->setLayoutDirection(tarnQtLayoutDirection(options_.language()));
}

void TarnAppMenuController::buildAppMenu() {
  QMenu* app = mainMenu_->actions().back()->menu();
  // Without onOpenSettings both the item and its separator are left out, and the menu starts with
  // the feedback item.
  if (options_.onOpenSettings) {
    TarnTitleProvider title = options_.settingsTitle
                                  ? options_.settingsTitle
                                  : TarnTitleProvider([this] { return text("Settings…", "Ayarlar…"); });
    addBoundItem(app, {.title = title, .action = options_.onOpenSettings}, ",", TarnModifier::command);
    app->addSeparator();
  }
  addBoundItem(app,
               {.title = [this] { return text("Send Feedback & Ideas…", "Geri Bildirim & Fikir Gönder…"); },
                .action =
                    [this] {
                      TarnFeedbackService::openInBrowser(
                          options_.appName, TarnAppVersion::current(platform::Bundle::main(), "1.0.0", "100"),
                          TarnFeedbackKind::feature, options_.language());
                    }},
               "", TarnModifier::none);
  app->addSeparator();
  const std::string& name = options_.appName;
  addStandardItem(
      app, [this, name] { return text("Hide " + name, name + " Uygulamasını Gizle"); }, TarnStandardAction::hide, "h",
      TarnModifier::command);
  addStandardItem(
      app, [this] { return text("Hide Others", "Diğerlerini Gizle"); }, TarnStandardAction::hideOtherApplications, "h",
      TarnModifier::option | TarnModifier::command);
  addStandardItem(
      app, [this] { return text("Show All", "Tümünü Göster"); }, TarnStandardAction::unhideAllApplications, "",
      TarnModifier::none);
  app->addSeparator();
  addStandardItem(
      app, [this, name] { return text("Quit " + name, name + " Uygulamasından Çık"); }, TarnStandardAction::terminate,
      "q", TarnModifier::command);
}

// Walks a table of entries: one that the host overrides becomes a bound item, one that it does not
// becomes a standard item. Duplicate has no standard action, so without an override it is left out
// altogether.
void TarnAppMenuController::buildEditMenu() {
  QMenu* edit = makeMenu(qs(text("Edit", "Düzen")));
  menuTitleUpdaters_[edit] = [this] { return text("Edit", "Düzen"); };
  const TarnEditMenuOverrides overrides = options_.editOverrides.value_or(TarnEditMenuOverrides{});

  struct Entry {
    std::string_view en, tr, key;
    TarnModifierFlags modifiers;
    std::optional<TarnStandardAction> standard;
    TarnMenuAction override_;
    TarnFlagProvider canPerform;  // only Undo and Redo have one
    bool forwardsWhileEditing;    // Duplicate always calls its override
  };
  const TarnModifierFlags cmd = TarnModifier::command;
  const Entry entries[] = {
      {"Undo", "Geri Al", "z", cmd, TarnStandardAction::undo, overrides.undo, overrides.canUndo, true},
      {"Redo", "Yinele", "z", TarnModifier::shift | cmd, TarnStandardAction::redo, overrides.redo, overrides.canRedo,
       true},
      {"", "", "", 0, std::nullopt, {}, {}, false},  // separator
      {"Cut", "Kes", "x", cmd, TarnStandardAction::cut, overrides.cut, {}, true},
      {"Copy", "Kopyala", "c", cmd, TarnStandardAction::copy, overrides.copy, {}, true},
      {"Paste", "Yapıştır", "v", cmd, TarnStandardAction::paste, overrides.paste, {}, true},
      {"Duplicate", "Çoğalt", "d", cmd, std::nullopt, overrides.duplicate, {}, false},
      {"Select All", "Tümünü Seç", "a", cmd, TarnStandardAction::selectAll, overrides.selectAll, {}, true},
  };
  for (const Entry& entry : entries) {
    TarnTitleProvider title = [this, en = std::string(entry.en), tr = std::string(entry.tr)] { return text(en, tr); };
    if (entry.en.empty()) {
      edit->addSeparator();
    } else if (entry.override_) {
      TarnFlagProvider enabled;
      if (entry.canPerform) {
        // While text is being edited the command goes to the text widget, so the host's check must
        // not disable it. With canUndo false, Undo is enabled in a focused line edit and disabled
        // elsewhere. An entry without a check leaves this provider empty, which applyBindingState
        // reads as enabled.
        enabled = [check = entry.canPerform] { return isTextInputFocused() || check(); };
      }
      TarnMenuAction action = entry.override_;
      if (entry.forwardsWhileEditing) {
        // The target is chosen when the item is triggered, since focus may have moved since the
        // menu was built. An entry with forwardsWhileEditing set must name a standard action,
        // because it is dereferenced here.
        action = [standard = *entry.standard, run = entry.override_] {
          if (isTextInputFocused()) {
            tarnSendStandardAction(standard);
          } else {
            run();
          }
        };
      }
      addBoundItem(edit, {.title = title, .isEnabled = enabled, .action = action}, std::string(entry.key),
                   entry.modifiers);
    } else if (entry.standard) {
      addStandardItem(edit, title, *entry.standard, std::string(entry.key), entry.modifiers);
    }
  }
  mainMenu_->addMenu(edit);
}

void TarnAppMenuController::buildWindowMenu() {
  windowsMenu_->setTitle(qs(text("Window", "Pencere")));
  connect(windowsMenu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(windowsMenu_); });
  menuTitleUpdaters_[windowsMenu_] = [this] { return text("Window", "Pencere"); };
  addStandardItem(
      windowsMenu_, [this] { return text("Minimize", "Küçült"); }, TarnStandardAction::performMiniaturize, "m",
      TarnModifier::command);
  addStandardItem(
      windowsMenu_, [this] { return text("Close Window", "Pencereyi Kapat"); }, TarnStandardAction::performClose,
      options_.closeWindowKeyEquivalent, options_.closeWindowModifiers);
  windowsMenu_->addSeparator();
  addStandardItem(
      windowsMenu_, [this] { return text("Bring All to Front", "Tümünü Öne Getir"); },
      TarnStandardAction::arrangeInFront, "", TarnModifier::none);
  mainMenu_->addMenu(windowsMenu_);
}

// The menu is the action's parent, so clearing the menu deletes the action too. The triggered
// handler carries only the item and looks its binding up again when it runs.
QAction* TarnAppMenuController::addBoundItem(QMenu* menu, ItemBinding binding, const std::string& key,
                                             TarnModifierFlags modifiers) {
  auto* item = new QAction(qs(binding.title()), menu);
  item->setShortcut(tarnKeySequence(key, modifiers));
  if (binding.isHidden) item->setVisible(!binding.isHidden());
  connect(item, &QAction::triggered, this, [this, item] { handleMenuAction(item); });
  itemBindings_[item] = std::move(binding);
  menu->addAction(item);
  return item;
}

// Leaves no entry in itemBindings_, so validateMenuItem reports such an item as enabled and
// menuNeedsUpdate refreshes only its title.
QAction* TarnAppMenuController::addStandardItem(QMenu* menu, TarnTitleProvider title, TarnStandardAction action,
                                                const std::string& key, TarnModifierFlags modifiers) {
  auto* item = new QAction(qs(title()), menu);
  item->setShortcut(tarnKeySequence(key, modifiers));
  // data() is passed on without a length, which works because the selectors are null-terminated
  // literals.
  item->setData(QString::fromUtf8(tarnStandardActionSelector(action).data()));
  connect(item, &QAction::triggered, this, [action] { tarnSendStandardAction(action); });
  titleUpdaters_[item] = std::move(title);
  menu->addAction(item);
  return item;
}

// Only appends, so a caller that refills a menu has to unregister and clear it first, as
// menuNeedsUpdate does.
void TarnAppMenuController::appendElements(QMenu* menu, const TarnMenuElementList& elements) {
  for (const TarnMenuElement& element : elements) {
    if (const auto* item = std::get_if<TarnMenuItem>(&element)) {
      addBoundItem(menu,
                   {.title = item->title,
                    .isEnabled = item->isEnabled,
                    .isHidden = item->isHidden,
                    .skipWhenEditingText = item->skipWhenEditingText,
                    .action = item->action},
                   item->keyEquivalent, item->modifiers);
    } else if (const auto* divider = std::get_if<TarnMenuDivider>(&element)) {
      QAction* separator = menu->addSeparator();
      if (divider->isHidden) {
        separator->setVisible(!divider->isHidden());
        hiddenChecks_[separator] = divider->isHidden;
      }
    } else if (const auto* submenu = std::get_if<TarnSubmenu>(&element)) {
      QMenu* child = makeMenu(qs(submenu->title()), menu);
      // The title is registered twice: under the child menu for its own opening, and under the
      // child's menu action for the refresh of the parent.
      menuTitleUpdaters_[child] = submenu->title;
      titleUpdaters_[child->menuAction()] = submenu->title;
      dynamicSubmenuBuilders_[child] = submenu->items;
      // Filled at once as well as on opening, so that the shortcuts of nested items exist before
      // the submenu is first shown.
      appendElements(child, submenu->items());
      menu->addMenu(child);
    }
  }
}

// The casts return null for a null focus widget, so no focus counts as no editing. The widget type
// alone decides, so a read-only text widget counts as well.
bool TarnAppMenuController::isTextInputFocused() {
  if (QApplication::activeWindow() == nullptr) return false;
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr ||
         qobject_cast<QPlainTextEdit*>(focus) != nullptr;
}

// Hidden wins: isEnabled is not called for a hidden item, nor for one that is skipped while text
// is edited. The result is also returned, so that handleMenuAction can refuse a disabled item.
bool TarnAppMenuController::applyBindingState(QAction* item, const ItemBinding& binding) {
  item->setText(qs(binding.title()));
  bool enabled;
  if (binding.isHidden && binding.isHidden()) {
    item->setVisible(false);
    enabled = false;
  } else {
    item->setVisible(true);
    if (binding.skipWhenEditingText && isTextInputFocused()) {
      enabled = false;
    } else {
      enabled = binding.isEnabled ? binding.isEnabled() : true;
    }
  }
  item->setEnabled(enabled);
  return enabled;
}

bool TarnAppMenuController::validateMenuItem(QAction* item) {
  const auto found = itemBindings_.find(item);
  if (found == itemBindings_.end()) return true;
  return applyBindingState(item, found->second);
}

void TarnAppMenuController::menuNeedsUpdate(QMenu* menu) {
  followLanguage(menu);
  if (const auto title = menuTitleUpdaters_.find(menu); title != menuTitleUpdaters_.end()) {
    menu->setTitle(qs(title->second()));
  }
  if (const auto builder = dynamicSubmenuBuilders_.find(menu); builder != dynamicSubmenuBuilders_.end()) {
    const auto build = builder->second;  // unregistering may not touch it, but keep a copy
    // Must run before clear(): the registries are keyed by address, and a new action allocated
    // where a deleted one stood would find the old entries. The menu's own title and builder stay
    // registered, so it can be rebuilt next time.
    unregister(menu);
    std::vector<QMenu*> children;
    for (QAction* action : menu->actions()) {
      // clear() does not delete submenus, since a submenu's action belongs to the submenu, so they
      // are gathered while the actions still lead to them.
      if (QMenu* child = action->menu(); child != nullptr && child->parent() == menu) children.push_back(child);
    }
    menu->clear();
    // Deletion waits for the event loop, so a child menu is not destroyed while its own code may
    // still be running.
    for (QMenu* child : children) child->deleteLater();
    appendElements(menu, build());
    return;
  }
  for (QAction* item : menu->actions()) {
    if (const auto binding = itemBindings_.find(item); binding != itemBindings_.end()) {
      applyBindingState(item, binding->second);
      continue;
    }
    if (const auto title = titleUpdaters_.find(item); title != titleUpdaters_.end()) {
      item->setText(qs(title->second()));
      // The item's text has already been through qs; escaping it again would turn && into &&&&.
      if (QMenu* child = item->menu()) child->setTitle(item->text());
    }
    if (const auto hidden = hiddenChecks_.find(item); hidden != hiddenChecks_.end()) {
      item->setVisible(!hidden->second());
    }
  }
}

// Recurses into submenus before dropping their own entries, but leaves those of the menu passed
// in, because that one lives on. It deletes no menus or actions.
void TarnAppMenuController::unregister(QMenu* menu) {
  for (QAction* item : menu->actions()) {
    itemBindings_.erase(item);
    hiddenChecks_.erase(item);
    titleUpdaters_.erase(item);
    if (QMenu* child = item->menu()) {
      unregister(child);
      menuTitleUpdaters_.erase(child);
      dynamicSubmenuBuilders_.erase(child);
    }
  }
}

void TarnAppMenuController::handleMenuAction(QAction* item) {
  const auto found = itemBindings_.find(item);
  if (found == itemBindings_.end()) return;
  // A shortcut may fire while its menu is closed: validate first, as the menu
  // would have done, and run nothing disabled.
  if (!validateMenuItem(item)) return;
  // Copied out because the action may rebuild the menu and erase this binding, which would destroy
  // the function object while it runs.
  const TarnMenuAction action = found->second.action;
  action();
}

}  // namespace tarnkit

// Builds the suite's shared main menu from a host's declarative description: the
// App menu, an optional File menu, the Edit menu, the host's own menus and the
// Window menu, as a QMenuBar. Titles are recomputed in the host's language each
// time a menu is about to show, so a language switch needs no rebuild; bound
// items keep their callbacks here, keyed by the QAction, and are validated
// (title, hidden, enabled) before their menu shows and before they run. Submenus
// from `TarnSubmenu` elements are rebuilt on every opening. Main thread only;
// the controller owns its menus and must outlive every window showing them.
#pragma once

#include "TarnKit/Design/TarnMenuElement.hpp"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace tarnkit {

// The platform's standard actions, which reach the focused widget or the active
// window (the stand-in for the responder chain) rather than the controller.
enum class TarnStandardAction {
  hide,
  hideOtherApplications,
  unhideAllApplications,
  terminate,
  undo,
  redo,
  cut,
  copy,
  paste,
  selectAll,
  performMiniaturize,
  performClose,
  arrangeInFront,
};
std::string_view tarnStandardActionSelector(TarnStandardAction action);  // "undo:"
// Sends the action with no target: edit actions to the focused widget or the
// first ancestor that handles them, window actions to the active window.
void tarnSendStandardAction(TarnStandardAction action);

struct TarnAppMenuOptions {
  std::string appName{};
  std::function<TarnLanguage()> language = [] { return TarnLanguage::current(); };
  TarnTitleProvider settingsTitle{};
  TarnMenuAction onOpenSettings{};      // absent: no Settings item
  TarnMenuElementList fileMenuItems{};  // empty: no File menu
  std::optional<TarnEditMenuOverrides> editOverrides{};
  std::vector<TarnCustomMenu> customMenus{};
  std::string closeWindowKeyEquivalent = "w";
  TarnModifierFlags closeWindowModifiers = TarnModifier::command;
};

class TarnAppMenuController : public QObject {
  Q_OBJECT
 public:
  explicit TarnAppMenuController(TarnAppMenuOptions options);
  ~TarnAppMenuController() override;

  QMenuBar* mainMenu() const { return mainMenu_; }
  QMenu* windowsMenu() const { return windowsMenu_; }

  // True when the application has an active window whose focus widget edits text.
  static bool isTextInputFocused();

  // Brings a bound item's title, hidden and enabled state up to date; answers
  // whether it is enabled. Unbound items are enabled.
  bool validateMenuItem(QAction* item);
  // The refresh run just before `menu` shows.
  void menuNeedsUpdate(QMenu* menu);
  // Runs a bound item's action after validating it; unbound items do nothing.
  void handleMenuAction(QAction* item);

  // Bookkeeping, read by tests: how many items and menus the registries hold.
  std::size_t bindingCount() const { return itemBindings_.size(); }
  std::size_t registeredMenuCount() const { return menuTitleUpdaters_.size(); }

 private:
  struct ItemBinding {
    TarnTitleProvider title{};
    TarnFlagProvider isEnabled{};
    TarnFlagProvider isHidden{};
    bool skipWhenEditingText = false;
    TarnMenuAction action{};
  };

  std::string text(std::string_view en, std::string_view tr) const;
  QMenu* makeMenu(const QString& title, QWidget* parent = nullptr);
  void followLanguage(QMenu* menu) const;
  void appendElements(QMenu* menu, const TarnMenuElementList& elements);
  QAction* addBoundItem(QMenu* menu, ItemBinding binding, const std::string& key, TarnModifierFlags modifiers);
  QAction* addStandardItem(QMenu* menu, TarnTitleProvider title, TarnStandardAction action, const std::string& key,
                           TarnModifierFlags modifiers);
  void buildAppMenu();
  void buildEditMenu();
  void buildWindowMenu();
  void unregister(QMenu* menu);
  bool applyBindingState(QAction* item, const ItemBinding& binding);

  TarnAppMenuOptions options_{};
  QPointer<QMenuBar> mainMenu_;
  QMenu* windowsMenu_ = nullptr;
  std::map<const QAction*, ItemBinding> itemBindings_;
  std::map<const QAction*, TarnFlagProvider> hiddenChecks_;
  std::map<const QAction*, TarnTitleProvider> titleUpdaters_;
  std::map<const QMenu*, TarnTitleProvider> menuTitleUpdaters_;
  std::map<const QMenu*, std::function<TarnMenuElementList()>> dynamicSubmenuBuilders_;
};

// The key sequence of a key equivalent; empty key, empty sequence.
QKeySequence tarnKeySequence(const std::string& key, TarnModifierFlags modifiers);

}  // namespace tarnkit

/*
 * Exercises the menu controller on real Qt menus without a user opening them. A test fills an
 * options struct, moves it into a controller and calls `menuNeedsUpdate`, the refresh for an
 * opening menu, before reading titles, shortcuts or visibility. Callbacks in the options capture
 * test variables by reference, so changing a variable and refreshing again shows what is evaluated
 * anew. The edit tests add a window whose focus decides whether an item acts on the text field or
 * runs an override. The mirror test paints a menu and compares where its texts land.
 */
#include "TarnKit/Design/TarnAppMenuController.hpp"

#include "PaintedTextRecorder.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

// One line per entry: indentation for depth, the title, the shortcut in
// brackets, "(hidden)" and "(disabled)" where they apply; "---" for separators.
void printMenu(const QMenu& menu, int depth, std::string& out) {
  for (QAction* item : menu.actions()) {
    out += std::string(std::size_t(depth) * 2, ' ');
    if (item->isSeparator()) {
      out += "---";
    } else {
      out += QString(item->text()).replace("&&", "&").toStdString();  // as shown
      if (!item->shortcut().isEmpty()) out += " [" + item->shortcut().toString().toStdString() + "]";
    }
    // Separators can be hidden as well, so this mark applies to them, while "(disabled)" is kept
    // for real items.
    if (!item->isVisible()) out += " (hidden)";
    if (!item->isSeparator() && !item->isEnabled()) out += " (disabled)";
    out += "\n";
    // Child menus are printed as they stand: `printMenuBar` refreshes just the top-level ones.
    if (QMenu* child = item->menu()) printMenu(*child, depth + 1, out);
  }
}

// The menu bar after each menu has been opened once (its refresh run).
std::string printMenuBar(TarnAppMenuController& controller) {
  std::string out;
  for (QAction* top : controller.mainMenu()->actions()) {
    QMenu* menu = top->menu();
    controller.menuNeedsUpdate(menu);
    out += "<" + menu->title().replace("&&", "&").toStdString() + ">\n";
    printMenu(*menu, 1, out);
  }
  return out;
}

// Without file items the app menu is 0, Edit is 1 and the first custom menu is 2; file items
// insert a File menu at 1 and shift the later ones. An index out of range is a caller error.
QMenu* topMenu(TarnAppMenuController& controller, int index) {
  return controller.mainMenu()->actions().at(index)->menu();
}

// Compares the raw action text, so an ampersand has to be given as "&&" and a check mark prefix
// prevents a match. Returns the first hit or null, which callers must test before use.
QAction* itemTitled(const QMenu& menu, const QString& title) {
  for (QAction* item : menu.actions()) {
    if (item->text() == title) return item;
  }
  return nullptr;
}

class AppMenuTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  // In the usual locale lookup these three variables outrank LANG. Clearing them leaves LANG as
  // the one setting a test has to override to change the system language.
  testsupport::ScopedEnv languageList{"LANGUAGE", std::nullopt};
  testsupport::ScopedEnv lcAll{"LC_ALL", std::nullopt};
  testsupport::ScopedEnv lcMessages{"LC_MESSAGES", std::nullopt};
  testsupport::ScopedEnv lang{"LANG", "de_DE.UTF-8"};
  TarnLanguage language = TarnLanguage::en;

  TarnAppMenuOptions options() {
    // The callback reads the fixture's `language` at the time of the call, so assigning a new
    // value takes effect at the next refresh without building a new controller.
    return {.appName = "Studio", .language = [this] { return language; }};
  }
};

TEST_F(AppMenuTest, FullMenuTreeInEnglishAndTurkish) {
  int settingsOpened = 0;
  TarnAppMenuOptions o = options();
  o.onOpenSettings = [&] { ++settingsOpened; };
  o.fileMenuItems = {
      TarnMenuItem{.title = [] { return std::string("New Flow"); }, .keyEquivalent = "n", .action = [] {}}};
  o.customMenus = {TarnCustomMenu("Flows", {TarnMenuItem{.title = [] { return std::string("Run"); },
                                                         .keyEquivalent = "r",
                                                         .modifiers = TarnModifier::shift | TarnModifier::command,
                                                         .action = [] {}}})};
  TarnAppMenuController controller(std::move(o));

  // `toString` uses Qt's portable names, where the command modifier reads "Ctrl". "New Flow" sets
  // no modifiers and still prints Ctrl+N, so command is the default; "Run" asks for shift and
  // command and prints Ctrl+Shift+R.
  EXPECT_EQ(printMenuBar(controller),
            "<Studio>\n"
            "  Settings… [Ctrl+,]\n"
            "  ---\n"
            "  Send Feedback & Ideas…\n"
            "  ---\n"
            "  Hide Studio [Ctrl+H]\n"
            "  Hide Others [Ctrl+Alt+H]\n"
            "  Show All\n"
            "  ---\n"
            "  Quit Studio [Ctrl+Q]\n"
            "<File>\n"
            "  New Flow [Ctrl+N]\n"
            "<Edit>\n"
            "  Undo [Ctrl+Z]\n"
            "  Redo [Ctrl+Shift+Z]\n"
            "  ---\n"
            "  Cut [Ctrl+X]\n"
            "  Copy [Ctrl+C]\n"
            "  Paste [Ctrl+V]\n"
            "  Select All [Ctrl+A]\n"
            "<Flows>\n"
            "  Run [Ctrl+Shift+R]\n"
            "<Window>\n"
            "  Minimize [Ctrl+M]\n"
            "  Close Window [Ctrl+W]\n"
            "  ---\n"
            "  Bring All to Front\n");

  // The same menus, untouched, read Turkish the next time they open.
  language = TarnLanguage::tr;
  // "New Flow", "Flows" and "Run" stay English because the test supplies them as fixed strings;
  // the built-in titles change, and the shortcuts stay the same.
  EXPECT_EQ(printMenuBar(controller),
            "<Studio>\n"
            "  Ayarlar… [Ctrl+,]\n"
            "  ---\n"
            "  Geri Bildirim & Fikir Gönder…\n"
            "  ---\n"
            "  Studio Uygulamasını Gizle [Ctrl+H]\n"
            "  Diğerlerini Gizle [Ctrl+Alt+H]\n"
            "  Tümünü Göster\n"
            "  ---\n"
            "  Studio Uygulamasından Çık [Ctrl+Q]\n"
            "<Dosya>\n"
            "  New Flow [Ctrl+N]\n"
            "<Düzen>\n"
            "  Geri Al [Ctrl+Z]\n"
            "  Yinele [Ctrl+Shift+Z]\n"
            "  ---\n"
            "  Kes [Ctrl+X]\n"
            "  Kopyala [Ctrl+C]\n"
            "  Yapıştır [Ctrl+V]\n"
            "  Tümünü Seç [Ctrl+A]\n"
            "<Flows>\n"
            "  Run [Ctrl+Shift+R]\n"
            "<Pencere>\n"
            "  Küçült [Ctrl+M]\n"
            "  Pencereyi Kapat [Ctrl+W]\n"
            "  ---\n"
            "  Tümünü Öne Getir\n");

  // Titles are plain text: "&" is escaped so that it shows instead of
  // underlining the next letter.
  EXPECT_EQ(topMenu(controller, 0)->actions().at(2)->text(), "Geri Bildirim && Fikir Gönder…");

  QAction* settings = topMenu(controller, 0)->actions().at(0);
  settings->trigger();
  EXPECT_EQ(settingsOpened, 1);
}

TEST_F(AppMenuTest, OptionalPartsAreLeftOut) {
  TarnAppMenuOptions o = options();
  // An empty key means no shortcut, even though modifiers are set on the next line. The tree must
  // then show "Close Window" directly followed by a line break.
  o.closeWindowKeyEquivalent = "";
  o.closeWindowModifiers = TarnModifier::shift | TarnModifier::command;
  TarnAppMenuController controller(std::move(o));
  const std::string tree = printMenuBar(controller);
  // No Settings and no separator above the feedback item, no File menu.
  EXPECT_EQ(tree.substr(0, tree.find("  Hide")), "<Studio>\n  Send Feedback & Ideas…\n  ---\n");
  EXPECT_EQ(controller.mainMenu()->actions().size(), 3);        // Studio, Edit, Window
  EXPECT_NE(tree.find("  Close Window\n"), std::string::npos);  // no shortcut at all
  // Duplicate has no standard counterpart; it appears when the edit overrides supply it.
  EXPECT_EQ(tree.find("Duplicate"), std::string::npos);
}

TEST_F(AppMenuTest, SettingsTitleCallbackWins) {
  TarnAppMenuOptions o = options();
  o.onOpenSettings = [] {};
  o.settingsTitle = [] { return std::string("Preferences…"); };
  TarnAppMenuController controller(std::move(o));
  // Read without a refresh, so the callback's title must already be in place once the controller
  // is constructed.
  EXPECT_EQ(topMenu(controller, 0)->actions().at(0)->text(), "Preferences…");
}

// Supplies a real window with one text field and one button, the two focus states that the edit
// items distinguish. The children belong to `window`, which deletes them, so the raw pointers stay
// valid for the whole test.
class EditOverrideTest : public AppMenuTest {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    button = new QPushButton("x", &window);
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window. A fatal failure here makes GoogleTest skip the test
    // body, so no test runs with focus that was never granted.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Moves the focus and confirms that the controller sees it the same way. The assertion returns
  // from this helper only; the calling test carries on after a failure.
  void focusText(bool onText) {
    (onText ? static_cast<QWidget*>(field) : button)->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(TarnAppMenuController::isTextInputFocused(), onText);
  }

  QWidget window;
  QLineEdit* field = nullptr;
  QPushButton* button = nullptr;
};

TEST_F(EditOverrideTest, OverridesAndTheTextFieldShareTheEditItems) {
  std::vector<std::string> calls;
  bool canUndo = false;
  TarnAppMenuOptions o = options();
  o.editOverrides = TarnEditMenuOverrides{
      .undo = [&] { calls.push_back("undo"); },
      .canUndo = [&] { return canUndo; },
      .canRedo = [] { return false; },  // without `redo`: ignored, Redo stays standard
      .copy = [&] { calls.push_back("copy"); },
      .duplicate = [&] { calls.push_back("duplicate"); },
  };
  TarnAppMenuController controller(std::move(o));
  QMenu* edit = topMenu(controller, 1);
  controller.menuNeedsUpdate(edit);
  QAction* undo = itemTitled(*edit, "Undo");
  QAction* redo = itemTitled(*edit, "Redo");
  QAction* copy = itemTitled(*edit, "Copy");
  QAction* duplicate = itemTitled(*edit, "Duplicate");
  ASSERT_TRUE(undo && redo && copy && duplicate);
  // Undo, Redo, a separator, Cut, Copy and Paste occupy 0 to 5, so Duplicate is 6 and Select All
  // is 7.
  EXPECT_EQ(edit->actions().size(), 8);  // Duplicate between Paste and Select All
  EXPECT_EQ(edit->actions().at(6), duplicate);

  struct Case {
    bool editingText;
    bool canUndo;
    bool undoEnabled;
  };
  // Outside text the Undo item follows `canUndo`. The third case has `canUndo` false but the field
  // focused, and the item is enabled because the field would handle it.
  for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
    focusText(c.editingText);
    canUndo = c.canUndo;
    EXPECT_EQ(controller.validateMenuItem(undo), c.undoEnabled) << c.editingText << c.canUndo;
    EXPECT_TRUE(controller.validateMenuItem(redo));  // standard item: unbound
    EXPECT_TRUE(controller.validateMenuItem(copy));
  }

  // Outside text the overrides run; inside, the field does the work.
  focusText(false);
  canUndo = true;
  undo->trigger();
  copy->trigger();
  duplicate->trigger();
  // The order matters as well as the contents: each trigger must run its own override exactly
  // once.
  EXPECT_EQ(calls, (std::vector<std::string>{"undo", "copy", "duplicate"}));

  calls.clear();
  focusText(true);
  field->setText("abc");
  field->selectAll();
  copy->trigger();
  // `setText` also clears the field's undo history, so the paste that follows is the single step
  // Undo can revert, taking "abc" back to the empty text.
  field->setText("");
  field->paste();
  EXPECT_EQ(field->text(), "abc");  // Copy went to the field
  undo->trigger();
  EXPECT_EQ(field->text(), "");  // Undo went to the field
  // Duplicate runs its override even with the field focused, unlike Undo and Copy, which left
  // `calls` empty above.
  duplicate->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"duplicate"}));

  // The test calls neither `menuNeedsUpdate` nor `validateMenuItem` after this change, so the new
  // answer has to count without an explicit refresh.
  canUndo = false;
  focusText(false);
  undo->trigger();  // disabled: a shortcut firing now runs nothing
  EXPECT_EQ(calls, (std::vector<std::string>{"duplicate"}));
}

TEST_F(EditOverrideTest, SkipWhenEditingTextFollowsTheFocus) {
  bool enabled = true;
  TarnAppMenuOptions o = options();
  o.customMenus = {TarnCustomMenu("Flow", {TarnMenuItem{.title = [] { return std::string("Delete"); },
                                                        .keyEquivalent = "",
                                                        .modifiers = TarnModifier::shift,
                                                        .isEnabled = [&] { return enabled; },
                                                        .skipWhenEditingText = true,
                                                        .action = [] {}}})};
  TarnAppMenuController controller(std::move(o));
  QAction* item = topMenu(controller, 2)->actions().at(0);
  EXPECT_TRUE(item->shortcut().isEmpty());  // no key: modifiers ignored

  // `enabled` is still true here, so the refusal comes from the text focus alone.
  focusText(true);
  EXPECT_FALSE(controller.validateMenuItem(item));
  focusText(false);
  EXPECT_TRUE(controller.validateMenuItem(item));
  // With the focus on the button, the item's own `isEnabled` is what now turns it off. Both
  // conditions must allow the item.
  enabled = false;
  EXPECT_FALSE(controller.validateMenuItem(item));
}

TEST_F(AppMenuTest, HiddenChecksRunEachTimeTheMenuOpens) {
  bool hideDivider = true;
  bool hideItem = false;
  TarnAppMenuOptions o = options();
  o.customMenus = {TarnCustomMenu(
      "View",
      {TarnMenuItem{.title = [] { return std::string("A"); }, .action = [] {}},
       TarnMenuDivider{.isHidden = [&] { return hideDivider; }},
       TarnMenuItem{.title = [] { return std::string("B"); }, .isHidden = [&] { return hideItem; }, .action = [] {}}})};
  TarnAppMenuController controller(std::move(o));
  QMenu* view = topMenu(controller, 2);
  std::string out;
  controller.menuNeedsUpdate(view);
  printMenu(*view, 0, out);
  EXPECT_EQ(out, "A\n--- (hidden)\nB\n");

  hideDivider = false;
  hideItem = true;
  out.clear();
  controller.menuNeedsUpdate(view);
  printMenu(*view, 0, out);
  // Qt treats an invisible action as not enabled, which is why B carries both marks although
  // nothing disabled it.
  EXPECT_EQ(out, "A\n---\nB (hidden) (disabled)\n");
}

TEST_F(AppMenuTest, SubmenusAreRebuiltAndForgetRemovedEntries) {
  std::vector<std::string> names = {"one", "two", "three"};
  std::vector<std::string> chosen;
  TarnAppMenuOptions o = options();
  o.customMenus = {
      TarnCustomMenu("Recent", {TarnSubmenu{.title = [] { return std::string("Open Recent"); },
                                            .items =
                                                [&] {
                                                  TarnMenuElementList list;
                                                  // Each entry copies the name into its callbacks. The
                                                  // loop variable refers into `names`, which is
                                                  // reassigned later while callbacks may still exist,
                                                  // so capturing it by reference would leave them
                                                  // dangling.
                                                  for (const std::string& name : names) {
                                                    list.emplace_back(TarnMenuItem{
                                                        .title = [name] { return name; },
                                                        .action = [&chosen, name] { chosen.push_back(name); }});
                                                  }
                                                  return list;
                                                }}})};
  TarnAppMenuController controller(std::move(o));
  // The three names present at construction each hold one binding, so taking 3 off leaves the
  // count for everything else. After the rebuild with one name the total must be `baseline + 1`;
  // stale bindings would make it larger at each opening.
  const std::size_t baseline = controller.bindingCount() - 3;
  QMenu* recent = topMenu(controller, 2)->actions().at(0)->menu();
  ASSERT_NE(recent, nullptr);
  // No refresh has run yet, so the submenu is already filled during construction.
  EXPECT_EQ(recent->actions().size(), 3);

  names = {"four"};
  controller.menuNeedsUpdate(recent);
  ASSERT_EQ(recent->actions().size(), 1);
  EXPECT_EQ(recent->actions().at(0)->text(), "four");
  EXPECT_EQ(controller.bindingCount(), baseline + 1);  // the three old bindings are gone
  recent->actions().at(0)->trigger();
  EXPECT_EQ(chosen, std::vector<std::string>{"four"});
}

TEST_F(AppMenuTest, LanguageSubmenuMarksExactlyTheActiveChoice) {
  testsupport::ScopedEnv turkishSystem{"LANG", "tr_TR.UTF-8"};  // nothing stored: follows the system
  std::vector<std::string> selected;
  TarnAppMenuOptions o = options();
  o.customMenus = {TarnCustomMenu(
      "Prefs", {TarnMenuElement::languageSubmenu([] { return TarnLanguage::current(); },
                                                 [&](TarnLanguage l) { selected.emplace_back(l.rawValue()); })})};
  TarnAppMenuController controller(std::move(o));
  QMenu* submenu = topMenu(controller, 2)->actions().at(0)->menu();
  ASSERT_NE(submenu, nullptr);
  // The title follows the current language, Turkish from the LANG override, and not the fixture's
  // `language`, which is still English.
  EXPECT_EQ(submenu->title(), "Dil");

  // Collects every marked entry instead of stopping at the first, so a second check mark makes the
  // comparisons fail too.
  auto checked = [&] {
    std::vector<std::string> marked;
    for (QAction* item : submenu->actions()) {
      if (item->text().startsWith(QString::fromUtf8("\u2713 "))) marked.push_back(item->text().toStdString());
    }
    return marked;
  };
  controller.menuNeedsUpdate(submenu);
  // The system entry and a separator come first, followed by 37 language entries.
  ASSERT_EQ(submenu->actions().size(), 2 + 37);
  EXPECT_TRUE(submenu->actions().at(1)->isSeparator());
  EXPECT_EQ(checked(), std::vector<std::string>{"\u2713 Sistem Dili (Türkçe)"});
  // By English name: Arabic first.
  EXPECT_TRUE(submenu->actions().at(2)->text().endsWith("(Arabic)"));

  QAction* english = itemTitled(*submenu, "English");
  ASSERT_NE(english, nullptr);
  english->trigger();
  // The callback merely records the choice, yet `TarnLanguage::current()` changes as well: the
  // menu item itself stores the selection.
  EXPECT_EQ(selected, std::vector<std::string>{"en"});
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::en);

  controller.menuNeedsUpdate(submenu);
  EXPECT_EQ(checked(), std::vector<std::string>{"\u2713 English"});
  // Once English is chosen the label is in English, but the name in parentheses is still that of
  // the system's language.
  EXPECT_EQ(submenu->actions().at(0)->text().toStdString(), "System Language (Türkçe)");

  submenu->actions().at(0)->trigger();  // back to the system language
  EXPECT_TRUE(TarnLanguage::isFollowingSystem());
  // The callback receives the language that the system setting resolves to, "tr", and not a
  // special value for "follow the system".
  EXPECT_EQ(selected.back(), "tr");
  controller.menuNeedsUpdate(submenu);
  EXPECT_EQ(checked(), std::vector<std::string>{"\u2713 Sistem Dili (Türkçe)"});
}

TEST_F(AppMenuTest, UnsupportedSystemLanguagesNameEnglish) {
  testsupport::ScopedEnv klingon{"LANG", "tlh_XX.UTF-8"};
  TarnMenuElement element =
      TarnMenuElement::languageSubmenu([] { return TarnLanguage(TarnLanguage::en); }, [](TarnLanguage) {});
  // Unpacks the element directly, without a controller. `std::get` throws if the variant holds
  // another kind, which fails the test.
  const TarnMenuElementList items = std::get<TarnSubmenu>(element).items();
  // No choice is stored, so the system entry keeps its check mark even though the callback names
  // English explicitly.
  EXPECT_EQ(std::get<TarnMenuItem>(items.at(0)).title(), "\u2713 System Language (English)");
}

// Where an opened menu draws each item's label and shortcut: the texts it
// paints, with their boxes, in the menu's own coordinates.
std::vector<PaintedText> openedMenuTexts(TarnAppMenuController& controller, QMenu& menu) {
  // The refresh has to come first because it can change titles and layout direction; the menu is
  // then fitted to them, and the recorder takes that final size.
  controller.menuNeedsUpdate(&menu);
  menu.adjustSize();
  PaintedTextRecorder recorder(menu.size());
  menu.render(&recorder);
  return recorder.texts();
}

// Finds the first painted text containing `text`. The result refers into `texts`, so the vector
// must outlive it; a miss records a non-fatal failure and returns a static empty entry, which
// keeps the reference valid.
const PaintedText& paintedText(const std::vector<PaintedText>& texts, const QString& text) {
  static const PaintedText none;
  for (const PaintedText& painted : texts)
    if (painted.text.contains(text)) return painted;
  ADD_FAILURE() << "no \"" << text.toStdString() << "\" painted";
  return none;
}

// In a right-to-left language the items are the mirror image of their
// left-to-right selves: each label starts at the right edge with the padding
// it has at the left, each shortcut ends as far from the left edge as it ends
// from the right edge in left to right, and the texts keep their own reading
// ("Ctrl+," is not turned into ",+Ctrl").
TEST_F(AppMenuTest, RightToLeftMenusAreTheMirrorOfLeftToRightOnes) {
  TarnAppMenuOptions o = options();
  o.onOpenSettings = [] {};
  TarnAppMenuController controller(std::move(o));
  QMenu& app = *topMenu(controller, 0);
  const std::vector<PaintedText> ltr = openedMenuTexts(controller, app);
  const int width = app.width();
  language = TarnLanguage::ar;
  const std::vector<PaintedText> rtl = openedMenuTexts(controller, app);
  ASSERT_EQ(app.layoutDirection(), Qt::RightToLeft);
  // The mirror arithmetic below uses one width for both passes, so it holds only if the menu did
  // not change size.
  ASSERT_EQ(app.width(), width);

  for (const QString& text : {QString("Settings…"), QString("Ctrl+,"), QString("Hide Others"), QString("Ctrl+Alt+H"),
                              QString("Quit Studio"), QString("Ctrl+Q")}) {
    const QRectF left = paintedText(ltr, text).bounds;
    const QRectF right = paintedText(rtl, text).bounds;
    // Mirroring swaps the edges: in a menu 200 wide, a box from 20 to 80 must land at 120 to 180.
    // The tolerance of 1.5 absorbs rounding in text layout.
    EXPECT_NEAR(right.right(), width - left.left(), 1.5) << text.toStdString();
    EXPECT_NEAR(right.left(), width - left.right(), 1.5) << text.toStdString();
  }
  for (const PaintedText& painted : rtl) EXPECT_NE(painted.text, QString(",+Ctrl"));
}

}  // namespace
}  // namespace tarnkit

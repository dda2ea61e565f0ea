/*
 * Covers floating panels in three layers. Pure geometry functions decide positions and thresholds,
 * the draggable panel turns mouse events into drag callbacks, and the controller creates, places
 * and hides one such panel. Coordinates grow to the right and downwards. The panel tests feed it a
 * scripted pointer position and compare the order of callbacks in a log, while the controller
 * tests count dismissals. Both need a running QApplication with a screen.
 */
#include "TarnKit/Design/TarnDraggableFloatingPanel.hpp"
#include "TarnKit/Design/TarnFloatingPanelController.hpp"
#include "TarnKit/Design/TarnPanelGeometry.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

TEST(TarnPanelGeometry, CentresFortyPointsAboveTheMiddleButKeepsTwentyFourBelow) {
  struct Case {
    QRectF visible;
    QSizeF size;
    QPointF origin;
  };
  // The result is the higher of two places: centred and raised by 40, or ending 24 above the
  // visible bottom. At height 833 the first gives 425 - 416.5 - 40 = -31.5, the second 825 - 24 -
  // 833 = -32, and -32 wins. At 832 both give -31.
  const Case cases[] = {
      // 1000 x 800 visible frame from (0, 25): centre y 425.
      {{0, 25, 1000, 800}, {400, 300}, {300, 425 - 150 - 40}},
      // Taller than the visible frame by more than 32: bottom edge 24 above the
      // visible bottom (825).
      {{0, 25, 1000, 800}, {400, 833}, {300, 825 - 24 - 833}},
      // Exactly 32 taller: both rules give the same place.
      {{0, 25, 1000, 800}, {400, 832}, {300, 825 - 24 - 832}},
      // A second screen to the right, offset.
      {{1920, 100, 1280, 700}, {200, 100}, {1920 + 640 - 100, 450 - 50 - 40}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarnCenteredPanelOrigin(c.visible, c.size), c.origin) << c.size.height();
  }
}

TEST(TarnPanelGeometry, ScreenUnderThePointerElseMainElseFirst) {
  // The screens share the edge x = 1920. A screen owns its left edge but not its right one, so
  // 1920 falls on the second and 1919.5 on the first.
  const std::vector<QRectF> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(tarnPanelScreenIndex(screens, {2000, 10}, 0), 1u);
  EXPECT_EQ(tarnPanelScreenIndex(screens, {1920, 0}, 0), 1u);  // left and top edges belong to it
  EXPECT_EQ(tarnPanelScreenIndex(screens, {1919.5, 5}, 1), 0u);
  EXPECT_EQ(tarnPanelScreenIndex(screens, {-5, -5}, 1), 1u);  // nowhere: the main screen
  EXPECT_EQ(tarnPanelScreenIndex(screens, {-5, -5}, std::nullopt), 0u);
  // With no screens there is no index to return, so callers must handle an empty result.
  EXPECT_EQ(tarnPanelScreenIndex({}, {0, 0}, std::nullopt), std::nullopt);
}

// Below the anchor is tried first, then above, and the result is finally pushed back onto the
// screen. For the popover 500 high, below would end at 380 + 22 + 6 + 500 = 908, past 800, and
// above would start at 380 - 6 - 500 = -126, over the top at 25. So it stays below and moves up to
// 800 - 500 = 300.
TEST(TarnPanelGeometry, PopoverOpensBelowItsAnchorAndStaysOnTheScreen) {
  // A 1280 x 800 screen with a 25-point bar at its top; popovers 352 x 300, 6 below.
  const QRectF visible(0, 25, 1280, 775);
  struct Case {
    const char* name;
    QRectF anchor;
    QPointF origin;
  };
  // For the first case x is 600 + 40 - 176 = 464 and y is 100 + 22 + 6 = 128. Near the right edge,
  // 1044 + 352 would reach 1396, so x becomes 1280 - 352 = 928. Near the bottom, 728 + 300 passes
  // 800, so the popover goes above the anchor at 394.
  const Case cases[] = {
      {"room everywhere: centred below", {600, 100, 80, 22}, {640 - 176, 128}},
      {"near the right edge: shifted left", {1180, 100, 80, 22}, {1280 - 352, 128}},
      {"near the left edge: shifted right", {10, 100, 80, 22}, {0, 128}},
      {"near the bottom: flipped above", {600, 700, 80, 22}, {640 - 176, 700 - 6 - 300}},
      {"right edge and bottom together", {1250, 700, 30, 22}, {1280 - 352, 394}},
      {"on a second screen to the right: kept on that one", {1290, 100, 40, 22}, {1280, 128}},
  };
  for (const Case& c : cases) {
    // Anchors starting at 1280 or beyond lie on the second screen, which has no bar at its top and
    // so starts at y = 0.
    const QRectF screen = c.anchor.left() >= 1280 ? QRectF(1280, 0, 1920, 1080) : visible;
    EXPECT_EQ(tarnPopoverOrigin(c.anchor, {352, 300}, screen, 6), c.origin) << c.name;
  }
  // Taller than the screen's room both ways: below, moved up to end at the bottom.
  EXPECT_EQ(tarnPopoverOrigin({600, 380, 80, 22}, {352, 500}, visible, 6), QPointF(464, 300));
  // Larger than the screen: its top left corner stays on it.
  EXPECT_EQ(tarnOriginKeptOnScreen({-50, -50, 2000, 900}, visible), QPointF(0, 25));
  // A rectangle that already fits comes back unmoved.
  EXPECT_EQ(tarnOriginKeptOnScreen({100, 100, 200, 200}, visible), QPointF(100, 100));
}

TEST(TarnPanelGeometry, Thresholds) {
  // The threshold is a straight-line distance from the press point, and reaching it exactly is
  // enough: 4 starts a drag, 3.9 does not. Tearing off works the same way with 8.
  EXPECT_FALSE(tarnPanelDragHasStarted({10, 10}, {13.9, 10}));
  EXPECT_TRUE(tarnPanelDragHasStarted({10, 10}, {14, 10}));
  EXPECT_TRUE(tarnPanelDragHasStarted({0, 0}, {2.4, 3.2}));  // hypotenuse 4
  EXPECT_FALSE(tarnTearOffHasStarted({0, 0}, {7.9, 0}));
  EXPECT_TRUE(tarnTearOffHasStarted({0, 0}, {0, 8}));
  // The window is grown by 4 on each side, to x from 96 up to 504. The left edge counts as inside
  // and the right edge as outside.
  const QRectF window(100, 100, 400, 300);
  EXPECT_FALSE(tarnTearOffIsOutside(window, {96, 250}));
  EXPECT_TRUE(tarnTearOffIsOutside(window, {95.9, 250}));
  EXPECT_TRUE(tarnTearOffIsOutside(window, {504, 250}));  // right edge of the grown frame is outside
}

// A panel with a label (background), a button, a text field and a slider, driven
// by QTest with a scripted pointer.
class DraggablePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&panel);
    label = new QLabel("background", &panel);
    button = new QPushButton("press", &panel);
    field = new QLineEdit(&panel);
    slider = new QSlider(Qt::Horizontal, &panel);
    // The casts give the list a single element type, which a braced list in a range-for needs.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(button), static_cast<QWidget*>(field),
                       static_cast<QWidget*>(slider)}) {
      layout->addWidget(w);
    }
    panel.resize(240, 200);
    panel.move(300, 200);
    panel.show();
    // Mouse events are sent only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The panel reads the pointer from here and not from the real cursor, which makes fractional
    // distances such as 3.9 possible and keeps the desktop's mouse out of the test.
    panel.screenMouseLocationProvider = [this] { return pointer; };
    panel.onDragBegan = [this](QRectF f) { log.push_back("began " + describe(f.topLeft())); };
    panel.onDragMoved = [this](QRectF f) { log.push_back("moved " + describe(f.topLeft())); };
    panel.onDragEnded = [this](QPointF p) { log.push_back("ended " + describe(p)); };
    panel.onDragCancelled = [this] { log.push_back("cancelled"); };
    panel.onEscapePressed = [this] { log.push_back("escape"); };
    QObject::connect(button, &QPushButton::clicked, [this] { log.push_back("clicked"); });
  }
  // A test may end with the button still down, as the Escape test does. Qt tracks pressed buttons
  // for the whole application, so the release keeps that from reaching the next test.
  void TearDown() override { QTest::mouseRelease(label, Qt::LeftButton); }

  // Writes tenths of a point, rounded: x = 304 and y = 200 become "3040,2000".
  static std::string describe(QPointF p) {
    return std::to_string(int(std::lround(p.x() * 10))) + "," + std::to_string(int(std::lround(p.y() * 10)));
  }
  // The pointer is set before the event because the panel takes the start of the drag from it.
  void press(QWidget* on) {
    pointer = {500, 400};
    QTest::mousePress(on, Qt::LeftButton);
  }
  // Offsets count from the press point, not from the previous move: 4 and then 30 leaves the panel
  // 30 away, not 34. The event's own position is cut to whole pixels, so the threshold can be
  // tested only through the pointer.
  void dragBy(QWidget* on, double dx, double dy) {
    pointer = QPointF(500 + dx, 400 + dy);
    QTest::mouseMove(on, on->rect().center() + QPoint(int(dx), int(dy)));
  }

  TarnDraggableFloatingPanel panel;
  // These belong to the panel as their Qt parent and are deleted with it, so the fixture must not
  // delete them.
  QLabel* label = nullptr;
  QPushButton* button = nullptr;
  QLineEdit* field = nullptr;
  QSlider* slider = nullptr;
  QPointF pointer;
  std::vector<std::string> log;
};

TEST_F(DraggablePanelTest, FourPointsStartTheDrag) {
  press(label);
  dragBy(label, 3.9, 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(panel.pos(), QPoint(300, 200));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // The move that crosses the threshold reports the start and the first move together, and both
  // carry the shifted frame. The distance covered below the threshold is not lost.
  dragBy(label, 4, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"began 3040,2000", "moved 3040,2000"}));
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);

  dragBy(label, 30, 12);
  EXPECT_EQ(panel.pos(), QPoint(330, 212));
  QTest::mouseRelease(label, Qt::LeftButton);
  EXPECT_EQ(log,
            (std::vector<std::string>{"began 3040,2000", "moved 3040,2000", "moved 3300,2120", "ended 3300,2120"}));
  // The override cursor is set for the whole application, so leaving it behind would affect every
  // other window.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DraggablePanelTest, DragFromAButtonDoesNotClickIt) {
  press(button);
  dragBy(button, 10, 0);
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"began 3100,2000", "moved 3100,2000", "ended 3100,2000"}));
  // Starting the drag must also cancel the button's press; otherwise the release would count as a
  // click.
  EXPECT_FALSE(button->isDown());

  log.clear();  // a plain click still clicks
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(log, std::vector<std::string>{"clicked"});
}

TEST_F(DraggablePanelTest, ControlsThatTrackDragsKeepThem) {
  // Inheriting the marker class is all a widget needs in order to keep drags for itself.
  struct Tracker : QWidget, TarnCustomDragTrackingView {};
  auto* custom = new Tracker;
  auto* inner = new QLabel("inside", custom);
  panel.layout()->addWidget(custom);
  QScrollBar bar(Qt::Horizontal);
  EXPECT_TRUE(TarnDraggableFloatingPanel::isInteractiveControlThatTracksDrag(&bar));
  // inner is a plain label, like the one tested below; it counts only because of its marked
  // parent, so the check must also look at ancestors.
  EXPECT_TRUE(TarnDraggableFloatingPanel::isInteractiveControlThatTracksDrag(inner));
  EXPECT_FALSE(TarnDraggableFloatingPanel::isInteractiveControlThatTracksDrag(label));

  for (QWidget* control : {static_cast<QWidget*>(field), static_cast<QWidget*>(slider)}) {
    press(control);
    // 40 is ten times the threshold, so an empty log shows that the control kept the drag, not
    // that the move was too short.
    dragBy(control, 40, 0);
    QTest::mouseRelease(control, Qt::LeftButton);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(panel.pos(), QPoint(300, 200));
}

TEST_F(DraggablePanelTest, EscapeDuringADragCancelsFirst) {
  press(label);
  dragBy(label, 8, 0);
  log.clear();
  // The drag is cancelled before Escape is reported, so a handler that hides the panel finds no
  // drag in progress.
  panel.cancelOperation();
  EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "escape"}));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  log.clear();
  panel.hide();  // no drag in progress: no drag callback
  EXPECT_TRUE(log.empty());
}

class PanelControllerTest : public ::testing::Test {
 protected:
  int dismissed = 0;
  // Passed as a function, so the controller can ask for a new widget when it shows the panel; the
  // unique_ptr hands over ownership.
  static std::unique_ptr<QWidget> content() { return std::make_unique<QLabel>("content"); }
};

TEST_F(PanelControllerTest, HideBeforeShowOnlyReports) {
  TarnFloatingPanelController controller({300, 200}, false, [this] { ++dismissed; });
  // Dismissal is reported even though nothing was shown, and asking to hide must not create a
  // panel.
  controller.hide();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(controller.panel(), nullptr);
  EXPECT_FALSE(controller.isVisible());
}

TEST_F(PanelControllerTest, ShowTogglesAndPlaces) {
  TarnFloatingPanelController controller({300, 200}, false, [this] { ++dismissed; });
  // Only the anchor's top left corner sets the position. Its size of 999 is ignored, and the panel
  // keeps the 300 x 200 given to the constructor.
  controller.show(true, QRectF(40, 60, 999, 999), content);  // the anchor wins over centring
  ASSERT_NE(controller.panel(), nullptr);
  EXPECT_TRUE(controller.isVisible());
  EXPECT_EQ(controller.panel()->pos(), QPoint(40, 60));
  EXPECT_EQ(controller.panel()->size(), QSize(300, 200));

  controller.toggle(true, std::nullopt, content);
  EXPECT_FALSE(controller.isVisible());
  EXPECT_EQ(dismissed, 1);

  // An anchor near the screen's far corner: the panel is moved back onto it.
  const QRectF screen = QGuiApplication::primaryScreen()->availableGeometry();
  // QRectF::right() is left plus width, so right - 300 puts the panel flush with the edge. On a
  // screen 1280 wide the anchor's x of 1180 becomes 980.
  controller.show(false, QRectF(screen.right() - 100, screen.bottom() - 50, 10, 10), content);
  EXPECT_EQ(controller.panel()->pos(), QPointF(screen.right() - 300, screen.bottom() - 200).toPoint());
  controller.hide();
  EXPECT_EQ(dismissed, 2);

  QWidget* const panel = controller.panel();
  controller.toggle(true, std::nullopt, content);
  EXPECT_EQ(controller.panel(), panel);  // made once
  const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(panel->pos(), tarnCenteredPanelOrigin(visible, {300, 200}).toPoint());

  // With neither centring nor an anchor, the position from the previous call is kept.
  controller.show(false, std::nullopt, content);  // keeps its place
  EXPECT_EQ(panel->pos(), tarnCenteredPanelOrigin(visible, {300, 200}).toPoint());
  EXPECT_EQ(panel->findChildren<QLabel*>().size(), 1);  // content replaced, not stacked

  auto* escape = static_cast<TarnDraggableFloatingPanel*>(panel);
  // Escape ends in the same dismissal as hide(), and the report comes once, taking the count from
  // 2 to 3.
  escape->cancelOperation();
  EXPECT_FALSE(controller.isVisible());
  EXPECT_EQ(dismissed, 3);
}

TEST_F(PanelControllerTest, LosingActivationHidesOnlyWhenAsked) {
  for (const bool dismissOnResignKey : {false, true}) {
    // The fixture is shared by both rounds, so the count has to start again from zero.
    dismissed = 0;
    TarnFloatingPanelController controller({200, 100}, dismissOnResignKey, [this] { ++dismissed; });
    controller.show(false, QRectF(0, 0, 1, 1), content);
    // Called directly because a real change of activation depends on the window system.
    controller.windowDidResignKey();
    EXPECT_EQ(controller.isVisible(), !dismissOnResignKey);
    EXPECT_EQ(dismissed, dismissOnResignKey ? 1 : 0);
  }
}

}  // namespace
}  // namespace tarnkit

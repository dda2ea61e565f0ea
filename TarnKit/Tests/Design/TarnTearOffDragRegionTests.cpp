/*
 * Drives a tear-off drag region with simulated mouse events and checks its callbacks and their
 * order. The fixture supplies the screen position through `pointer` and writes state changes,
 * haptics and drops to one shared log, so a test can compare the whole sequence at once. The
 * window must be exposed first, because the drags are reckoned from its frame.
 */
#include "TarnKit/Design/TarnTearOffDragRegion.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

class TearOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    region = new TarnTearOffDragRegion(&window);
    (new QVBoxLayout(&window))->addWidget(region);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame = QRectF(window.frameGeometry());
    region->screenMouseLocationProvider = [this] { return pointer; };
    region->onTearOffStateChanged = [this](bool outside) { log.push_back(outside ? "outside" : "inside"); };
    region->onTearOffDropped = [this](QPointF p) {
      log.push_back("dropped " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())));
    };
    region->hapticPerformer = [this](TarnHapticPattern p) {
      log.push_back(p == TarnHapticPattern::alignment ? "haptic alignment" : "haptic level");
    };
  }
  void moveTo(QPointF p) {
    pointer = p;
    // The event's own point is the same each time; the region takes the distance from `pointer`,
    // which must therefore be set first.
    QTest::mouseMove(region, region->rect().center() + QPoint(1, 1));
  }

  QWidget window;
  TarnTearOffDragRegion* region = nullptr;
  QRectF frame;
  QPointF pointer;
  std::vector<std::string> log;
};

TEST_F(TearOffTest, LeavingComingBackAndDroppingOutside) {
  const QPointF start(frame.left() + 2, frame.center().y());
  pointer = start;
  QTest::mousePress(region, Qt::LeftButton);
  moveTo(start - QPointF(7, 0));  // outside the frame, but within 8 points of the start
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Now 12 points from the start, past the 8-point slack, and outside the frame: the haptic comes
  // before the state change.
  moveTo({frame.left() - 10, start.y()});
  EXPECT_EQ(log, (std::vector<std::string>{"haptic alignment", "outside"}));
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  moveTo({frame.left() + 20, start.y()});
  moveTo({frame.left() - 30, start.y() + 5});
  // No move event follows, so a drop at -40 rather than -30 shows that the position is read again
  // on release.
  pointer = {frame.left() - 40, start.y() + 5};
  QTest::mouseRelease(region, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "haptic alignment", "outside", "inside", "haptic alignment", "outside", "inside", "haptic level",
                     "dropped " + std::to_string(int(frame.left() - 40)) + "," + std::to_string(int(start.y() + 5))}));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TearOffTest, ReleaseInsideDropsNothing) {
  pointer = frame.center();
  QTest::mousePress(region, Qt::LeftButton);
  // 50 points is past the slack, but the frame reaches about 200 points to either side of its
  // centre.
  moveTo(frame.center() + QPointF(50, 0));
  QTest::mouseRelease(region, Qt::LeftButton);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TearOffTest, NeverMovesADraggablePanel) {
  EXPECT_TRUE(TarnDraggableFloatingPanel::isInteractiveControlThatTracksDrag(region));
}

}  // namespace
}  // namespace tarnkit

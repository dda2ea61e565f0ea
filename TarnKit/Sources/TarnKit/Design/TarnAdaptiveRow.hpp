// A row of two parts that never cuts either: side by side when the row has room
// for both at their ideal widths `spacing` apart (the leading part at the leading
// edge, the trailing part at the trailing edge, both centred vertically), and
// otherwise one above the other, `lineSpacing` apart, each given the row's whole
// width, so that a part that wraps (a flow of badges or buttons, a wrapping
// text) takes the lines it needs there. Mirrored in right-to-left layouts. A
// hidden or absent trailing part leaves the leading part alone. The gauge card's
// header, the runtime log's toolbar and the sign-in progress row use it. Main
// thread.
#pragma once

#include <QPointer>
#include <QWidget>

namespace tarnkit {

struct TarnAdaptiveRowSpacing {
  int spacing = 8;
  int lineSpacing = 8;
};

class TarnAdaptiveRow : public QWidget {
  Q_OBJECT

 public:
  // Takes both parts as its children; `trailing` may be null.
  TarnAdaptiveRow(QWidget* leading, QWidget* trailing, TarnAdaptiveRowSpacing spacing, QWidget* parent = nullptr);

  // True when both parts fit side by side in `width`.
  bool fitsInOneRow(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool hasTrailing() const;
  void place();

  QPointer<QWidget> leading_;
  QPointer<QWidget> trailing_;
  TarnAdaptiveRowSpacing spacing_;
};

}  // namespace tarnkit

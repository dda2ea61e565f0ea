// The unified title bar's widgets. TarnUnifiedTitlebarWindow is a window's root:
// it applies the title-bar mode to its chrome, measures the title-bar metrics on
// every resize and full-screen change, and hands each new measurement to the
// header bars and sidebar insets below it. TarnUnifiedHeaderBar keeps its
// content clear of the window buttons and moves or zooms the window from its
// empty parts (TarnWindowDragArea). The window manager draws this desktop's
// window buttons and title; they cannot be measured from here, so measurements
// take the fallback figures, and the chrome settings are kept for hosts to read.
// Main thread only.
#pragma once

#include "TarnKit/Design/TarnUnifiedTitlebarMetrics.hpp"

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace tarnkit {

// Widgets below a title-bar window that lay themselves out by its metrics.
class TarnTitlebarMetricsConsumer {
 public:
  virtual ~TarnTitlebarMetricsConsumer() = default;
  virtual void setTitlebarMetrics(const TarnUnifiedTitlebarMetrics& metrics) = 0;
};

// Moves the window when dragged; a double click does what the system's
// "AppleActionOnDoubleClick" preference says.
class TarnWindowDragArea : public QWidget {
  Q_OBJECT
 public:
  explicit TarnWindowDragArea(QWidget* parent = nullptr);
  static void perform(QWidget& window, TarnTitlebarClickAction action);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

struct TarnUnifiedHeaderBarOptions {
  double minHeight = TarnUnifiedTitlebarMetrics::standardHeight;
  double trailingPadding = 16;
  double verticalPadding = 8;
  QColor backgroundColor = Qt::transparent;
};

class TarnUnifiedHeaderBar : public QWidget, public TarnTitlebarMetricsConsumer {
  Q_OBJECT
 public:
  explicit TarnUnifiedHeaderBar(TarnUnifiedHeaderBarOptions options, QWidget* parent = nullptr);
  QHBoxLayout* contentLayout() const { return row_; }
  void setTitlebarMetrics(const TarnUnifiedTitlebarMetrics& metrics) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyMargins();

  TarnUnifiedHeaderBarOptions options_;
  TarnUnifiedTitlebarMetrics metrics_;
  TarnWindowDragArea* dragArea_;
  QHBoxLayout* row_;
};

// Insets its content from the top by extraTop plus the sidebar top clearance.
class TarnSidebarTitlebarClearance : public QWidget, public TarnTitlebarMetricsConsumer {
  Q_OBJECT
 public:
  explicit TarnSidebarTitlebarClearance(double extraTop, QWidget* parent = nullptr);
  QVBoxLayout* contentLayout() const { return column_; }
  void setTitlebarMetrics(const TarnUnifiedTitlebarMetrics& metrics) override;

 private:
  double extraTop_;
  QVBoxLayout* column_;
};

class TarnUnifiedTitlebarWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TarnUnifiedTitlebarWindow(TarnUnifiedTitlebarMode mode,
                                     double fullscreenLeading = TarnUnifiedTitlebarMetrics::fullscreenLeadingMargin,
                                     double trafficLightGap = TarnUnifiedTitlebarMetrics::trafficLightGap,
                                     QWidget* parent = nullptr);

  const TarnUnifiedTitlebarMetrics& metrics() const { return metrics_; }
  const TarnWindowChrome& chrome() const { return chrome_; }
  TarnWindowChrome& chrome() { return chrome_; }
  TarnUnifiedTitlebarMetrics measure() const;
  // Called with each measurement that differs from the last one reported.
  std::function<void(const TarnUnifiedTitlebarMetrics&)> onMetricsChange;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void reportCurrentMetrics();
  void publish();

  TarnUnifiedTitlebarMode mode_;
  double fullscreenLeading_;
  double trafficLightGap_;
  TarnWindowChrome chrome_;
  TarnUnifiedTitlebarMetrics metrics_;
  std::optional<TarnUnifiedTitlebarMetrics> lastReported_;
};

}  // namespace tarnkit

#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/geometry.h"

namespace ui {

class progressBar;

// A filled rectangle with rounded corners and no stroke.
struct roundedRect {
  QColor fill;
  float radius = 0;
  LogicalPoint position;
  LogicalSize size;
};

// Draws one progressBar as a full-width track with the filled part over it.
class progressRenderer {
 public:
  explicit progressRenderer(progressBar* owner);

  // Nothing to release: the rectangles are plain values.
  void Destroy() {}
  void Layout(LogicalSize size);
  LogicalSize MinSize() const;
  // Track first, then the bar drawn over it.
  std::vector<const roundedRect*> Objects() const { return {&track, &bar}; }
  // Takes the bar's fill again, lays out at the widget's current size and
  // asks for a repaint.
  void Refresh();

  progressBar* p;  // not owned
  roundedRect track;
  roundedRect bar;
};

// A slim rounded progress bar without text. Value and fill are fixed for its
// life: a new progress value means a new bar.
class progressBar : public QWidget {
 public:
  // Value is clamped to [0, 1] here, once.
  progressBar(float value, QColor fill, QWidget* parent = nullptr);

  const float value;
  const QColor fill;

  std::unique_ptr<progressRenderer> CreateRenderer();
  // The renderer drawing this bar, made when first needed.
  progressRenderer& renderer();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<progressRenderer> renderer_;
};

progressBar* newProgressBar(float value, QColor fill, QWidget* parent = nullptr);

}  // namespace ui

#pragma once

#include <QWidget>
#include <functional>
#include <utility>

namespace ui {

// Shows its content at its own full size and turns a tap anywhere on it
// (primary button pressed and released inside the box) into one call of
// onTap. It has no hover look, no cursor of its own, no secondary tap and no
// keyboard focus.
class tappableBox : public QWidget {
 public:
  tappableBox(QWidget* content, std::function<void()> onTap, QWidget* parent = nullptr);

  QWidget* const content;
  const std::function<void()> onTap;

  // Calls onTap when it is set.
  void Tapped();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

tappableBox* newTappableBox(QWidget* content, std::function<void()> onTap,
                            QWidget* parent = nullptr);

}  // namespace ui

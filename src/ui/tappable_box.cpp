#include "ui/tappable_box.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {

tappableBox::tappableBox(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), content(content), onTap(std::move(onTap)) {
  // One child filling the box: the box's minimum size is the content's.
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  if (content != nullptr) fill->addWidget(content);
  setFocusPolicy(Qt::NoFocus);
}

void tappableBox::Tapped() {
  if (onTap) onTap();
}

void tappableBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

void tappableBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const bool wasPressed = pressed_;
  pressed_ = false;
  event->accept();
  // Mouse positions arrive in the box's own coordinates even when the press
  // began on a child that passed it up.
  if (wasPressed && rect().contains(event->position().toPoint())) Tapped();
}

void tappableBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click is a tap of its own.
  mousePressEvent(event);
}

tappableBox* newTappableBox(QWidget* content, std::function<void()> onTap, QWidget* parent) {
  return new tappableBox(content, std::move(onTap), parent);
}

}  // namespace ui

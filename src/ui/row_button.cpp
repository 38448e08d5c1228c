#include "ui/row_button.h"

#include <QMouseEvent>

namespace ui {
namespace {

// Row buttons live on the GUI thread only.
std::uint64_t nextSerial = 0;
std::uint64_t lastPressed = 0;  // serial of the row button pressed last, 0 for none

}  // namespace

rowButton::rowButton(const QIcon& icon, QWidget* parent)
    : QPushButton(parent), serial_(++nextSerial) {
  setIcon(icon);
  setFlat(true);  // low importance: no background of its own
  setFocusPolicy(Qt::NoFocus);
}

void rowButton::mousePressEvent(QMouseEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) lastPressed = serial_;
  QPushButton::mousePressEvent(event);
}

void rowButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (lastPressed != serial_) {
    // The first press went elsewhere; this button came under the pointer
    // since. Taken here, so that nothing under the row acts on it either.
    event->accept();
    return;
  }
  QPushButton::mouseDoubleClickEvent(event);
}

}  // namespace ui

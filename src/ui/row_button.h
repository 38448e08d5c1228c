#pragma once

#include <QIcon>
#include <QPushButton>
#include <cstdint>

class QMouseEvent;

namespace ui {

// A task row's retry or remove button: an icon, flat, never focused.
//
// A press acts on the row the user aimed at. Acting on a row rebuilds the
// list at once, so the second press of a double click can land on a button
// that took the place of the pressed one (the next row's, moved up). That
// press belongs to a click the user made on another button: only the button
// that took the first press of a double click takes its second.
class rowButton : public QPushButton {
 public:
  rowButton(const QIcon& icon, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  const std::uint64_t serial_;  // tells buttons apart after one is deleted
};

}  // namespace ui

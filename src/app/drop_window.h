#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace app {

// The program's one window: it takes file drops anywhere on it and hands the
// local paths on in the order they were dropped.
class dropWindow : public QWidget {
 public:
  using DropFn = std::function<void(const std::vector<std::string>& paths)>;

  explicit dropWindow(DropFn onDrop);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  DropFn onDrop_;
};

}  // namespace app

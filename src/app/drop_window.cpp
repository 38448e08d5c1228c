#include "app/drop_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <utility>

namespace app {

dropWindow::dropWindow(DropFn onDrop) : onDrop_(std::move(onDrop)) {
  // Children do not take drops, so a drop anywhere in the window lands here.
  setAcceptDrops(true);
}

void dropWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void dropWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void dropWindow::dropEvent(QDropEvent* event) {
  // The drop position does not matter; items that are not local files have
  // no path and are left out.
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString path = url.toLocalFile();
    if (path.isEmpty()) continue;
    paths.push_back(path.toStdString());
  }
  event->acceptProposedAction();
  if (onDrop_) onDrop_(paths);
}

void dropWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Closing the window ends the program even while a file dialog, a window
  // of its own, is still open.
  if (event->isAccepted()) QCoreApplication::quit();
}

}  // namespace app

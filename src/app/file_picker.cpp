#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/error.h"

namespace app {

FilePicker nativeFilePicker() {
  return [](std::function<void(base::Result<std::vector<std::string>>)> done) {
    // No owner window: the dialog stands on its own and the main window keeps
    // taking events. show() instead of exec(): nothing waits for the answer,
    // so the window goes on painting while the dialog is open.
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("选择视频文件"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program even while the dialog is
    // open; its answer then never comes, and nothing waits for it.
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(
        QStringLiteral("视频文件 (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.flv *.ts *.wmv "
                       "*.mpeg *.mpg *.asf)"));
    auto callback = std::make_shared<decltype(done)>(std::move(done));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, callback](int result) {
      if (result != QDialog::Accepted) {
        (*callback)(base::Canceled());
        return;
      }
      std::vector<std::string> paths;
      const QStringList files = dialog->selectedFiles();
      paths.reserve(static_cast<std::size_t>(files.size()));
      for (const QString& f : files) paths.push_back(f.toStdString());
      (*callback)(std::move(paths));
    });
    dialog->show();
  };
}

}  // namespace app

/*
 * Builds the settings dialog from a snapshot of the configuration and applies it when the dialog
 * finishes through Save. The three entries start with the snapshot's numbers. On accept, each text
 * is parsed with atoiDefault, falling back to its snapshot value, and the whole configuration copy
 * goes to App::UpdateConfig.
 */
#include "app/settings_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <cstdint>
#include <string>

#include "app/atoi_default.h"
#include "config/config.h"

namespace app {
namespace {

// There is no validator, so any text can be typed; parsing waits until the dialog is accepted.
QLineEdit* numberEntry(std::int64_t value, QWidget* parent) {
  auto* entry = new QLineEdit(QString::number(value), parent);
  return entry;
}

}  // namespace

void showSettings(QWidget* parent, App& app, ui::MainUI& m) {
  const config::Data snapshot = app.GetConfig();

  // The dialog deletes itself on close. The entries are its children, so the pointers captured
  // below live exactly as long as the dialog that emits finished.
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("设置"));
  // Modal over its window only, and opened with open(): the event loop keeps
  // running, so the task list goes on repainting behind it.
  dialog->setWindowModality(Qt::WindowModal);

  QLineEdit* concurrency = numberEntry(snapshot.Concurrency, dialog);
  QLineEdit* longEdge = numberEntry(snapshot.Output.LongEdge, dialog);
  QLineEdit* quality = numberEntry(snapshot.Output.JpgQuality, dialog);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("并发任务数"), concurrency);
  form->addRow(QStringLiteral("图片长边像素"), longEdge);
  form->addRow(QStringLiteral("JPG 质量 (1-100)"), quality);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  save->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);

  QObject::connect(
      dialog, &QDialog::finished, dialog,
      [snapshot, concurrency, longEdge, quality, &app, &m](int result) {
        if (result != QDialog::Accepted) return;
        // The copy starts from the snapshot taken when the dialog opened, so every other field is
        // written back as it was then. An entry reading "abc" keeps its snapshot value; one
        // reading " 8 " becomes 8.
        config::Data d = snapshot;
        d.Concurrency = atoiDefault(concurrency->text().toStdString(), snapshot.Concurrency);
        d.Output.LongEdge = atoiDefault(longEdge->text().toStdString(), snapshot.Output.LongEdge);
        d.Output.JpgQuality =
            atoiDefault(quality->text().toStdString(), snapshot.Output.JpgQuality);
        // No range is checked here, so a quality of 0 reaches UpdateConfig as typed. On failure
        // only the error toast appears.
        if (base::Status st = app.UpdateConfig(d); !st) {
          m.ShowToast("保存失败：" + st.error().Text());
          return;
        }
        m.ShowToast("设置已保存");
      });
  dialog->open();
}

}  // namespace app

#include "ui/main_ui.h"

#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>

#include "ui/spacers.h"
#include "ui/stack_layout.h"
#include "ui/task_row.h"
#include "ui/theme.h"
#include "ui/toast_layout.h"

namespace ui {
namespace {

constexpr float kDropzoneGap = 16;

}  // namespace

MainUI::MainUI(Handlers handlers)
    : Root(new QWidget()),
      h(std::move(handlers)),
      guiThread_(QThread::currentThread()),
      poster_(std::make_unique<QObject>()),
      alive_(Root) {
  const tarnikTheme theme;
  retryIcon_ = theme.Icon("viewRefresh");
  removeIcon_ = theme.Icon("cancel");

  QWidget* header = buildHeader();
  QWidget* dropzone = buildDropzone();
  QWidget* panel = buildTaskPanel();
  warmUpRows();

  const int pad = static_cast<int>(std::lround(themePadding()));
  Root->setAutoFillBackground(true);
  auto* stack = new stackLayout(Root);

  // Header on top at its own height, the rest padded below it: the drop zone
  // and a gap at their own heights, the task panel taking what is left.
  auto* mainColumn = new QWidget(Root);
  auto* column = new QVBoxLayout(mainColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(pad);
  header->setParent(mainColumn);
  column->addWidget(header);
  auto* body = new QVBoxLayout();
  body->setContentsMargins(pad, pad, pad, pad);
  body->setSpacing(pad);
  auto* top = new QVBoxLayout();
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(pad);
  dropzone->setParent(mainColumn);
  top->addWidget(dropzone);
  top->addWidget(vspace(kDropzoneGap, mainColumn));
  body->addLayout(top);
  panel->setParent(mainColumn);
  body->addWidget(panel, 1);
  column->addLayout(body, 1);
  stack->addWidget(mainColumn);

  // Over everything, asking for no room; taps pass through to what lies below.
  toastLayer = new QWidget(Root);
  new toastLayout(toastLayer);
  toastLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(toastLayer);
}

void MainUI::warmUpRows() {
  // The first row a process makes costs many times what later ones do (the
  // style sheet's rules for each kind of widget, fonts, icons). Made once now,
  // while the window is built, that cost is not paid in the middle of the
  // first drop. A failed task's row holds every kind of widget a row has.
  task::Task sample;
  sample.Status = task::StatusFailed;
  sample.VideoName = "0";
  sample.Stage = "0";
  sample.Error = "0";
  taskRow* row = buildRow(sample);
  row->ensurePolished();
  (void)row->sizeHint();
  delete row;
}

MainUI::~MainUI() {
  // Work still posted to the GUI thread is dropped with its context.
  poster_.reset();
  if (!alive_.isNull() && Root->parent() == nullptr) delete Root;
}

bool MainUI::onGuiThread() const {
  return QThread::currentThread() == guiThread_;
}

void MainUI::post(std::function<void()> fn) {
  // Queued calls to one receiver run in the order they were posted.
  QMetaObject::invokeMethod(poster_.get(), std::move(fn), Qt::QueuedConnection);
}

std::unique_ptr<MainUI> NewMainUI(Handlers h) {
  return std::unique_ptr<MainUI>(new MainUI(std::move(h)));
}

}  // namespace ui

#include "ui/task_list.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/file_cell.h"
#include "ui/palette.h"
#include "ui/task_row.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

// Rows up to one view height above and below the view are made before they
// scroll in; rows more than three view heights away give their widgets back.
constexpr int kMakeAhead = 1;
constexpr int kKeepAround = 3;
// Status, stage and error texts come from small sets; should a list bring
// ever new ones, the measured sizes are forgotten now and then.
constexpr std::size_t kMetricsLimit = 4096;

int pad() {
  return static_cast<int>(std::lround(themePadding()));
}

// Takes a widget out of view at once and deletes it once the event loop is
// back: a row's own button may have led to the change that drops it.
void discard(QWidget* widget) {
  widget->hide();
  widget->deleteLater();
}

// A row's size depends on its name and on these three texts alone.
bool sameSizeTexts(const task::Task& a, const task::Task& b) {
  return a.Status == b.Status && a.Stage == b.Stage && a.Error == b.Error;
}

std::string sizeKey(const task::Task& t) {
  std::string key;
  key.reserve(t.Status.size() + t.Stage.size() + t.Error.size() + 2);
  key.append(t.Status).push_back('\0');
  key.append(t.Stage).push_back('\0');
  key.append(t.Error);
  return key;
}

fileCell* fileCellOf(QWidget* row) {
  for (QObject* child : row->children()) {
    if (auto* cell = dynamic_cast<fileCell*>(child)) return cell;
  }
  return nullptr;
}

}  // namespace

taskList::taskList(rowFactory build, QWidget* parent) : QWidget(parent), build_(std::move(build)) {}

taskList::~taskList() = default;

int taskList::count() const {
  if (!listed_) return 0;
  return entries_.empty() ? 1 : static_cast<int>(entries_.size());
}

QWidget* taskList::widgetAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  if (entries_.empty()) return empty_;
  entry& e = entries_[static_cast<std::size_t>(index)];
  if (e.row == nullptr) makeRow(e);
  return static_cast<QWidget*>(e.row);
}

void taskList::setTasks(const std::vector<task::Task>& tasks) {
  listed_ = true;
  std::vector<entry> old = std::exchange(entries_, {});

  if (tasks.empty()) {
    for (entry& e : old) {
      if (e.row != nullptr) discard(static_cast<QWidget*>(e.row));
    }
    if (empty_ == nullptr) {
      empty_ = newText(QStringLiteral("还没有任务，把视频拖进上方区域开始"), kGrey,
                       static_cast<int>(std::lround(themeTextSize())), Qt::AlignCenter, this);
      empty_->setContentsMargins(pad(), pad(), pad(), pad());
      empty_->show();
    }
    const int height = empty_->sizeHint().height();
    empty_->setGeometry(0, 0, width(), height);
    setExtent(empty_->minimumSizeHint().width(), height);
    return;
  }
  if (empty_ != nullptr) {
    discard(empty_);
    empty_ = nullptr;
  }

  // Mostly the list is the one before with a row or two changed: look at the
  // same place first, and only index the old rows when that fails. A row's
  // widgets serve at most one new row.
  std::unordered_map<std::string, std::size_t> oldIndex;
  bool indexed = false;
  std::vector<bool> taken(old.size(), false);
  const auto previous = [&](std::size_t i, const std::string& id) -> entry* {
    if (i < old.size() && !taken[i] && old[i].task.ID == id) {
      taken[i] = true;
      return &old[i];
    }
    if (!indexed) {
      for (std::size_t j = 0; j < old.size(); ++j) oldIndex.emplace(old[j].task.ID, j);
      indexed = true;
    }
    auto it = oldIndex.find(id);
    if (it == oldIndex.end() || taken[it->second]) return nullptr;
    taken[it->second] = true;
    return &old[it->second];
  };

  entries_.reserve(tasks.size());
  const int gap = pad();
  int y = 0;
  int minWidth = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    entry e;
    e.task = tasks[i];
    entry* before = previous(i, e.task.ID);
    if (before != nullptr && sameSizeTexts(before->task, e.task) &&
        before->task.VideoName == e.task.VideoName) {
      e.height = before->height;
      e.minWidth = before->minWidth;
    } else {
      const rowMetrics m = metricsOf(e.task);
      e.height = m.height;
      e.minWidth = m.minWidthWithoutName + nameMinWidth(e.task.VideoName);
    }
    if (before != nullptr) e.row = std::exchange(before->row, nullptr);
    e.y = y;
    y += e.height + gap;
    minWidth = std::max(minWidth, e.minWidth);
    entries_.push_back(std::move(e));
  }
  for (entry& e : old) {
    if (e.row != nullptr) discard(static_cast<QWidget*>(e.row));
  }
  // A kept row that cannot be brought to show its task exactly as a new row
  // would is made anew when it is next in view.
  for (entry& e : entries_) {
    if (e.row != nullptr && !e.row->shows(e.task) && !e.row->follow(e.task)) {
      discard(static_cast<QWidget*>(e.row));
      e.row = nullptr;
    }
  }
  setExtent(minWidth, y - gap);
  followView();
}

const taskList::rowMetrics& taskList::metricsOf(const task::Task& t) {
  std::string key = sizeKey(t);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  if (metrics_.size() >= kMetricsLimit) metrics_.clear();
  // Measured on a real row, never shown, so that the sizes are exactly those
  // of the row that will be made. Without a name the file column asks for no
  // width; the name's share is added per row.
  task::Task probe = t;
  probe.VideoName.clear();
  taskRow* row = build_(probe);
  auto* widget = static_cast<QWidget*>(row);
  widget->ensurePolished();
  const rowMetrics m{widget->sizeHint().height(), widget->minimumSizeHint().width()};
  if (!nameMetrics_) {
    if (fileCell* cell = fileCellOf(widget)) nameMetrics_.emplace(cell->fontMetrics());
  }
  delete widget;
  return metrics_.emplace(std::move(key), m).first->second;
}

int taskList::nameMinWidth(const std::string& name) const {
  return fileCell::minimumWidthFor(nameMetrics_ ? *nameMetrics_ : fontMetrics(),
                                   QString::fromStdString(name));
}

void taskList::makeRow(entry& e) {
  e.row = build_(e.task);
  placeRow(e);
  static_cast<QWidget*>(e.row)->show();
}

void taskList::placeRow(entry& e) {
  const QRect place(0, e.y, width(), e.height);
  auto* widget = static_cast<QWidget*>(e.row);
  if (widget->geometry() != place) widget->setGeometry(place);
}

int taskList::viewTop() const {
  return parentWidget() != nullptr ? -y() : 0;
}

int taskList::viewHeight() const {
  return parentWidget() != nullptr ? parentWidget()->height() : height();
}

void taskList::followView() {
  if (parentWidget() != watchedViewport_) {
    if (watchedViewport_ != nullptr) watchedViewport_->removeEventFilter(this);
    watchedViewport_ = parentWidget();
    if (watchedViewport_ != nullptr) watchedViewport_->installEventFilter(this);
  }
  const int top = viewTop();
  const int view = std::max(viewHeight(), 1);
  const int makeFrom = top - kMakeAhead * view;
  const int makeTo = top + view + kMakeAhead * view;
  const int keepFrom = top - kKeepAround * view;
  const int keepTo = top + view + kKeepAround * view;
  for (entry& e : entries_) {
    const int bottom = e.y + e.height;
    if (e.row != nullptr) {
      if (bottom <= keepFrom || e.y >= keepTo) {
        discard(static_cast<QWidget*>(e.row));
        e.row = nullptr;
      } else {
        placeRow(e);
      }
    } else if (bottom > makeFrom && e.y < makeTo) {
      makeRow(e);
    }
  }
}

void taskList::setExtent(int minWidth, int height) {
  if (minWidth == minWidth_ && height == height_) return;
  const bool wider = minWidth != minWidth_;
  minWidth_ = minWidth;
  height_ = height;
  updateGeometry();
  // The scroll area's own minimum width is the rows' plus its scroll bar.
  if (wider) {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        area->updateGeometry();
        break;
      }
    }
  }
}

QSize taskList::sizeHint() const {
  return {minWidth_, height_};
}

QSize taskList::minimumSizeHint() const {
  return {minWidth_, height_};
}

void taskList::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  followView();
}

void taskList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (empty_ != nullptr) empty_->setGeometry(0, 0, width(), empty_->height());
  followView();
}

bool taskList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedViewport_ && event->type() == QEvent::Resize) followView();
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui

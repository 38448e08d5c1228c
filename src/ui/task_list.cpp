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

// Rows are made as they come into view; rows more than three view heights
// away give their widgets back.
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
  return e.row;
}

void taskList::setTasks(std::vector<task::Task> tasks) {
  listed_ = true;
  std::vector<entry> old = std::exchange(entries_, {});

  if (tasks.empty()) {
    for (entry& e : old) {
      if (e.row != nullptr) discard(e.row);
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
  std::size_t untaken = old.size();
  const auto previous = [&](std::size_t i, const std::string& id) -> entry* {
    if (i < old.size() && !taken[i] && old[i].task.ID == id) {
      taken[i] = true;
      --untaken;
      return &old[i];
    }
    if (untaken == 0) return nullptr;  // tasks added at the end
    if (!indexed) {
      for (std::size_t j = 0; j < old.size(); ++j) oldIndex.emplace(old[j].task.ID, j);
      indexed = true;
    }
    auto it = oldIndex.find(id);
    if (it == oldIndex.end() || taken[it->second]) return nullptr;
    taken[it->second] = true;
    --untaken;
    return &old[it->second];
  };

  entries_.reserve(tasks.size());
  const int gap = pad();
  const band make = makeBand();
  int y = 0;
  int minWidth = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    entry e;
    e.task = std::move(tasks[i]);
    entry* before = previous(i, e.task.ID);
    if (before != nullptr && before->row != nullptr) {
      // A kept row that cannot be brought to show its task exactly as a new
      // row would is made anew when it is next in view.
      e.row = std::exchange(before->row, nullptr);
      if (!e.row->shows(e.task) && !e.row->follow(e.task)) {
        discard(e.row);
        e.row = nullptr;
      }
    }
    if (before != nullptr && sameSizeTexts(before->task, e.task) &&
        before->task.VideoName == e.task.VideoName) {
      e.height = before->height;
      e.minWidth = before->minWidth;
    } else {
      const rowMetrics m = metricsFor(e, make.holds(y));
      e.height = m.height;
      e.minWidth = m.minWidthWithoutName + nameMinWidth(e.task.VideoName);
    }
    e.y = y;
    y += e.height + gap;
    minWidth = std::max(minWidth, e.minWidth);
    entries_.push_back(std::move(e));
  }
  for (entry& e : old) {
    if (e.row != nullptr) discard(e.row);
  }
  setExtent(minWidth, y - gap);
  followView();
}

taskList::rowMetrics taskList::metricsFor(entry& e, bool inView) {
  std::string key = sizeKey(e.task);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  if (metrics_.size() >= kMetricsLimit) metrics_.clear();
  // Sizes taken from a real row are exactly those of every row made for
  // these texts: the row that shows them when it is in view, otherwise one
  // made only to be measured and never shown. The name's share of the width
  // is the one part that differs from row to row; it is added per row.
  if (e.row == nullptr && inView) e.row = build_(e.task);
  taskRow* row = e.row != nullptr ? e.row : build_(e.task);
  row->ensurePolished();
  if (!nameMetrics_) {
    if (fileCell* cell = fileCellOf(row)) nameMetrics_.emplace(cell->fontMetrics());
  }
  const rowMetrics m{row->sizeHint().height(),
                     row->minimumSizeHint().width() - nameMinWidth(e.task.VideoName)};
  if (row != e.row) delete row;
  metrics_.emplace(std::move(key), m);
  return m;
}

int taskList::nameMinWidth(const std::string& name) const {
  return fileCell::minimumWidthFor(nameMetrics_ ? *nameMetrics_ : fontMetrics(),
                                   QString::fromStdString(name));
}

void taskList::makeRow(entry& e) {
  e.row = build_(e.task);
  placeRow(e);
}

void taskList::placeRow(entry& e) {
  const QRect place(0, e.y, width(), e.height);
  if (e.row->geometry() != place) e.row->setGeometry(place);
  if (e.row->isHidden()) e.row->show();
}

int taskList::viewTop() const {
  return parentWidget() != nullptr ? -y() : 0;
}

int taskList::viewHeight() const {
  return parentWidget() != nullptr ? parentWidget()->height() : height();
}

taskList::band taskList::makeBand() const {
  // The view itself: rows are made as they scroll in, not before.
  const int top = viewTop();
  return {top, top + std::max(viewHeight(), 1)};
}

void taskList::followView() {
  if (parentWidget() != watchedViewport_) {
    if (watchedViewport_ != nullptr) watchedViewport_->removeEventFilter(this);
    watchedViewport_ = parentWidget();
    if (watchedViewport_ != nullptr) watchedViewport_->installEventFilter(this);
  }
  const int top = viewTop();
  const int view = std::max(viewHeight(), 1);
  const band make = makeBand();
  const int keepFrom = top - kKeepAround * view;
  const int keepTo = top + view + kKeepAround * view;
  for (entry& e : entries_) {
    const int bottom = e.y + e.height;
    if (e.row != nullptr) {
      if (bottom <= keepFrom || e.y >= keepTo) {
        discard(e.row);
        e.row = nullptr;
      } else {
        placeRow(e);
      }
    } else if (make.meets(e.y, bottom)) {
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

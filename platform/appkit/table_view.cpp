#include "platform/appkit/table_view.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/appkit/alert.h"
#include "platform/appkit/document.h"
#include "platform/appkit/event_filter.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window_controller.h"

namespace trellwick {
namespace {

// A cell shows at most this many code units of its text, then an ellipsis: laying out the whole of a
// very long value (a file may hold one of many megabytes) takes seconds at every repaint, and no
// screen shows more than the beginning anyway.
constexpr std::size_t kLongestCellText = 1000;

QString cellText(TextView text) {
  if (text.size() <= kLongestCellText) return toQString(text);
  return toQString(cutToLength(text, kLongestCellText)) + QChar(0x2026);
}

// Above and below the line of text in each row, in pixels.
constexpr int kRowMargin = 3;

// A tooltip breaks a cell's text into lines of this many code units, so that a long one stays on
// the screen; a value holds no line break of its own, so every break in the tooltip is one of these.
constexpr std::size_t kToolTipLineLength = 100;

// The cell's text as rich text, whatever it holds: spaces kept, markup escaped, broken into lines.
QString toolTipText(const QString& text) {
  QString html = QStringLiteral("<p style=\"white-space:pre-wrap\">");
  const Text units = toText(text);
  for (TextView rest = units; !rest.empty();) {
    const TextView line = cutToLength(rest, kToolTipLineLength);
    if (rest.size() < units.size()) html += QStringLiteral("<br>");
    html += toQString(line).toHtmlEscaped();
    rest.remove_prefix(line.size());
  }
  return html + QStringLiteral("</p>");
}

}  // namespace

// Draws cells as Qt does, and answers a tooltip request with the cell's text when the cell is too
// narrow to show all of it.
class TableView::CellDelegate : public QStyledItemDelegate {
 public:
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The size the cell would need, margins included, measured as the cell is drawn.
    if (!text.isEmpty() && sizeHint(option, index).width() > option.rect.width()) {
      QToolTip::showText(event->globalPos(), toolTipText(text), view->viewport(), option.rect);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
};

// Asks the data source for each cell being drawn; the row count is the one of the last reload.
class TableView::Model : public QAbstractTableModel {
 public:
  explicit Model(TableView& table) : table_(table) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : table_.numberOfRows_;
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : table_.numberOfColumns();
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || !table_.dataSource_) return {};
    if (index.row() >= table_.numberOfRows_ || index.column() >= table_.numberOfColumns()) return {};
    // Asked while Qt paints, where no exception may pass and no alert may show: a cell that memory
    // cannot hold stays blank, and the alert follows once the painting is over.
    try {
      std::optional<TextView> value =
          table_.dataSource_->tableView(table_, table_.tableColumnAtIndex(index.column()), index.row());
      return value ? QVariant(cellText(*value)) : QVariant();
    } catch (const std::bad_alloc&) {
      table_.tellOutOfMemoryLater();
      return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= table_.numberOfColumns())
      return QAbstractTableModel::headerData(section, orientation, role);
    return toQString(table_.tableColumnAtIndex(section).title());
  }

  // Selectable, never editable.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

  void beginReset() { beginResetModel(); }
  void endReset() { endResetModel(); }
  void beginInsert(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
  void endInsert() { endInsertRows(); }
  void beginRemove(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
  void endRemove() { endRemoveRows(); }
  void changed(int first, int last) {
    emit dataChanged(index(first, 0), index(last, std::max(0, table_.numberOfColumns() - 1)));
  }

 private:
  TableView& table_;
};

// The table's selection, held here as rows (IndexSet) rather than as Qt's ranges: each of Qt's ranges
// holds two persistent indexes, which the model tracks one by one and Qt checks at every change, so
// that half a million scattered rows took seconds to select. Qt's clicks, keys and Select All still
// come here through select(), with Qt's meaning of each flag: a selection that Qt calls current
// (Shift's extension, a drag) is kept apart from the rest until the next one begins, as Qt keeps it.
// What Qt's own selection holds is only what the view draws and asks of it: the runs of selected rows
// on and around the screen, and the first run, so that the column titles show a selection wherever it
// is; it follows each change of the rows, of the selection and of the scroll.
class TableView::Selection : public QItemSelectionModel {
 public:
  Selection(QAbstractItemModel* model, TableView& table)
      : QItemSelectionModel(model, nullptr), table_(table) {}

  const IndexSet& rows() const { return selected_; }

  void select(const QModelIndex& index, SelectionFlags command) override {
    select(QItemSelection(index, index), command);
  }
  void select(const QItemSelection& selection, SelectionFlags command) override {
    if (command == NoUpdate) return;
    IndexSet rows;
    for (const QItemSelectionRange& range : selection)
      if (range.isValid()) rows.insertRange(range.top(), range.bottom());
    change(std::move(rows), command);
  }
  void clear() override {
    change(IndexSet(), Clear);
    clearCurrentIndex();
  }
  // A table that is not on screen (on a tab not shown) takes its current row without telling the view:
  // the view would tell accessibility tools that the row's cell has the focus, and a screen reader
  // would follow it into a table the user cannot see. Once the view shows again it scrolls to the
  // row, as Qt's view does.
  void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
    QTableView* view = table_.tableView();
    if (!view || view->isVisible()) {
      QItemSelectionModel::setCurrentIndex(index, command);
      return;
    }
    {
      const QSignalBlocker quiet(this);
      QItemSelectionModel::setCurrentIndex(index, NoUpdate);
    }
    if (command != NoUpdate) select(index, command);
    table_.scrollToCurrentOnShow_ = index.isValid() && view->hasAutoScroll();
  }
  void reset() override {
    committed_.clear();
    current_.clear();
    selected_.clear();
    QItemSelectionModel::reset();
  }

  // As select() with the rows themselves: Clear empties the selection; without Current, the current
  // selection joins the rest; with Select, Deselect or Toggle, `rows` become the current selection,
  // which adds to the rest, takes from it or turns its rows over. Tells the table when the selected
  // rows are not those they were.
  void change(IndexSet rows, SelectionFlags command) {
    if (command & Clear) {
      committed_.clear();
      current_.clear();
    }
    if (!(command & Current)) finalize();
    if (command & (Toggle | Select | Deselect)) {
      currentCommand_ = command;
      current_ = std::move(rows);
    }
    IndexSet selected = merged();
    const bool changed = !(selected == selected_);
    selected_ = std::move(selected);
    show();
    if (changed) table_.selectionDidChange();
  }

  // The rows came or went (as Qt, the current selection joins the rest first); nothing is told.
  void rowsInserted(const IndexSet& inserted) {
    finalize();
    committed_ = committed_.afterInserting(inserted);
    selected_ = committed_;
  }
  void rowsRemoved(const IndexSet& removed) {
    finalize();
    committed_ = committed_.afterRemoving(removed);
    selected_ = committed_;
  }

  // Qt's selection made the selected runs on and around the screen (a screenful above and below),
  // and the first, told to the view as any change of Qt's selection is.
  void show() {
    QTableView* view = table_.tableView();
    QItemSelection shown;
    if (view && !selected_.empty()) {
      const int lastColumn = std::max(0, table_.numberOfColumns() - 1);
      const auto add = [&](const IndexSet::Run& run) {
        shown.append(QItemSelectionRange(model()->index(run.first, 0), model()->index(run.last, lastColumn)));
      };
      const std::vector<IndexSet::Run>& runs = selected_.runs();
      add(runs.front());
      int top = view->rowAt(0);
      if (top >= 0) {
        int bottom = view->rowAt(view->viewport()->height() - 1);
        if (bottom < 0) bottom = table_.numberOfRows_ - 1;
        const int screenful = bottom - top + 1;
        top -= screenful;
        bottom += screenful;
        auto at = std::lower_bound(runs.begin() + 1, runs.end(), top,
                                   [](const IndexSet::Run& run, int row) { return run.last < row; });
        for (; at != runs.end() && at->first <= bottom; ++at) add(*at);
      }
    }
    ++table_.changingSelection_;
    QItemSelectionModel::select(shown, ClearAndSelect);
    --table_.changingSelection_;
  }

 private:
  void finalize() {
    committed_ = merged();
    current_.clear();
  }
  // The rest of the selection with the current selection as its command has it.
  IndexSet merged() const {
    if (current_.empty()) return committed_;
    if (currentCommand_ & Deselect) return committed_.without(current_);
    if (currentCommand_ & Toggle) return committed_.toggledBy(current_);
    if (currentCommand_ & Select) return committed_.unitedWith(current_);
    return committed_;
  }

  TableView& table_;
  IndexSet committed_;
  IndexSet current_;
  SelectionFlags currentCommand_ = NoUpdate;
  IndexSet selected_;  // committed_ and current_ merged
};

TableView::TableView(QTableView* view, WindowController* windowController) : Control(view, windowController) {
  actsOnClickAndReturn_ = view->property("actsOnClickAndReturn").toBool();
  QStringList identifiers = view->property("columnIdentifiers").toStringList();
  QStringList titles = view->property("columnTitles").toStringList();
  for (qsizetype i = 0; i < identifiers.size(); ++i) {
    QString title = i < titles.size() ? titles[i] : identifiers[i];
    columns_.push_back(std::make_unique<TableColumn>(identifiers[i].toStdString(), toText(title)));
  }
  model_ = std::make_unique<Model>(*this);
  view->setModel(model_.get());
  // The view's own selection model gives way to the table's, which the view then uses for every
  // click and key.
  QItemSelectionModel* made = view->selectionModel();
  selection_ = std::make_unique<Selection>(model_.get(), *this);
  view->setSelectionModel(selection_.get());
  delete made;
  // Qt edits a cell on double-click and may sort by a header click; the rows are the data source's.
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSortingEnabled(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's Tab walks from cell to cell and never leaves the table; in a desktop list it goes on to the
  // next control, and the arrow keys move within the list.
  view->setTabKeyNavigation(false);
  delegate_ = std::make_unique<CellDelegate>();
  view->setItemDelegate(delegate_.get());
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fitRowHeightToFont();

  // The click action follows every click in the table, on a row or on empty space (which clears the
  // selection), and every change that the keyboard makes to the selection or to the current row.
  // The selection itself tells of its changes (Selection::change).
  QObject::connect(selection_.get(), &QItemSelectionModel::currentChanged, context(),
                   [this] { selectionDidChange(); });
  // What Qt's selection holds follows the rows on screen.
  QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, context(),
                   [this] { selection_->show(); });
  filter_ =
      std::make_unique<EventFilter>([this](QObject*, QEvent* event) { return handleViewportEvent(event); });
  view->viewport()->installEventFilter(filter_.get());
  viewFilter_ =
      std::make_unique<EventFilter>([this](QObject*, QEvent* event) { return handleViewEvent(event); });
  view->installEventFilter(viewFilter_.get());
  // A width that the user gives the fitted column is the user's to keep.
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, context(), [this](int section) {
    if (!fitting_ && section == fittedColumn_) fittedColumn_ = -1;
  });
}

TableView::~TableView() {
  ++changingSelection_;  // what the view's teardown does to the selection sends nothing
  if (QTableView* view = tableView()) {
    view->viewport()->removeEventFilter(filter_.get());
    view->removeEventFilter(viewFilter_.get());
    view->setItemDelegate(nullptr);
    view->setModel(nullptr);
  }
}

bool TableView::handleViewEvent(QEvent* event) {
  if (event->type() == QEvent::KeyPress && actsOnClickAndReturn_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      sendAction();
      return true;
    }
  }
  if (event->type() == QEvent::Show && scrollToCurrentOnShow_) {
    scrollToCurrentOnShow_ = false;
    if (const QModelIndex current = selection_->currentIndex(); current.isValid())
      tableView()->scrollTo(current);
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    fitRowHeightToFont();
    fitColumnToContents();
    selection_->show();
  } else if (event->type() == QEvent::FocusOut) {
    mouseDown_ = false;  // a release that went elsewhere
  }
  return false;
}

void TableView::selectionDidChange() {
  // The mouse's changes send the action on its release; this class's own send nothing. What is
  // left is the keyboard's: arrow keys, Page Up and Down, Home and End, typing a key's beginning.
  if (changingSelection_ || mouseDown_ || actsOnClickAndReturn_) return;
  sendAction();
}

void TableView::fitRowHeightToFont() {
  // Qt's rows are 30 pixels high whatever the font; a desktop list's rows fit a line of its text.
  QHeaderView* rows = tableView()->verticalHeader();
  const int height = tableView()->fontMetrics().height() + 2 * kRowMargin;
  rows->setMinimumSectionSize(height);
  rows->setDefaultSectionSize(height);
}

void TableView::sizeColumnToFitContents(int index, double largestShare) {
  if (index < 0 || index >= numberOfColumns()) return;
  if (index != fittedColumn_) fittedCellsWidth_ = 0;
  fittedColumn_ = index;
  fittedColumnShare_ = largestShare;
  fitColumnToContents();
}

void TableView::fitColumnToContents() {
  QTableView* view = tableView();
  if (fittedColumn_ < 0 || !view) return;
  QHeaderView* header = view->horizontalHeader();
  int width = header->sectionSizeHint(fittedColumn_);
  // The rows from the top of the viewport to its bottom, or to the last row when they end above it.
  // A viewport of no height, as in a tab never shown, shows no row: its every row would be measured
  // otherwise, and it is fitted again once it is resized to be seen.
  const int first = view->viewport()->height() > 0 ? view->rowAt(0) : -1;
  if (first >= 0) {
    int last = view->rowAt(view->viewport()->height() - 1);
    if (last < 0) last = numberOfRows_ - 1;
    // A cell is its column less the grid line at its right.
    const int grid = view->showGrid() ? 1 : 0;
    int cells = 0;
    for (int row = first; row <= last; ++row)
      cells = std::max(cells, view->sizeHintForIndex(model_->index(row, fittedColumn_)).width() + grid);
    fittedCellsWidth_ = cells;
  }
  // With no row on screen (a filter that lets none through, a tab not shown) the column keeps the
  // width its rows last needed, rather than shrinking to its title and growing back at the next row.
  width = std::max(width, fittedCellsWidth_);
  width = std::min(width, static_cast<int>(view->viewport()->width() * fittedColumnShare_));
  fitting_ = true;
  header->resizeSection(fittedColumn_, width);
  fitting_ = false;
}

bool TableView::handleViewportEvent(QEvent* event) {
  QTableView* view = tableView();
  if (!view) return false;
  // Every button selects the row under the pointer on its press, so every click sends the action on
  // its release, which then sees the new selection, and the fields always show the selected row.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    mouseDown_ = true;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!view->indexAt(mouse->position().toPoint()).isValid()) {
      deselectAll();
      view->setCurrentIndex(QModelIndex());
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    mouseDown_ = false;
    sendAction();
  } else if (event->type() == QEvent::Resize) {
    fitColumnToContents();
    selection_->show();
  }
  return false;
}

QTableView* TableView::tableView() const { return static_cast<QTableView*>(widget()); }

void TableView::tellOutOfMemoryLater() {
  if (outOfMemoryToTell_) return;  // once for all the cells of one painting
  outOfMemoryToTell_ = true;
  QTimer::singleShot(0, context(), [this] {
    outOfMemoryToTell_ = false;
    Document* document = windowController() ? &windowController()->document() : nullptr;
    runNotEnoughMemoryAlert(document, document ? document->fileName() : std::string(), u"show the entries of",
                            kFreeMemoryChangesKept);
  });
}

void TableView::reloadData() {
  ++changingSelection_;
  const IndexSet selected = selection_->rows();
  const int current = selection_->currentIndex().row();
  model_->beginReset();
  numberOfRows_ = dataSource_ ? std::max(0, dataSource_->numberOfRowsInTableView(*this)) : 0;
  model_->endReset();
  selectRowIndexes(selected, false);
  if (current >= 0 && current < numberOfRows_)
    selection_->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  --changingSelection_;
  fitColumnToContents();
}

namespace {

// Calls visit(first, last) for each run of consecutive indexes, from the highest run to the lowest
// when `descending`.
template <typename Visit>
void forEachRun(const IndexSet& indexes, bool descending, Visit visit) {
  const std::vector<IndexSet::Run>& runs = indexes.runs();
  if (descending)
    for (auto at = runs.rbegin(); at != runs.rend(); ++at) visit(at->first, at->last);
  else
    for (const IndexSet::Run& run : runs) visit(run.first, run.last);
}

}  // namespace

void TableView::insertRowsAtIndexes(const IndexSet& indexes) {
  if (indexes.empty() || indexes.first() < 0) return;
  ++changingSelection_;
  // Lowest first: each run's indexes are those it has once the runs before it are in.
  forEachRun(indexes, false, [this](int first, int last) {
    model_->beginInsert(first, last);
    numberOfRows_ += last - first + 1;
    model_->endInsert();
  });
  selection_->rowsInserted(indexes);
  selection_->show();
  --changingSelection_;
  fitColumnToContents();
}

void TableView::removeRowsAtIndexes(const IndexSet& indexes) {
  if (indexes.empty() || indexes.first() < 0 || indexes.last() >= numberOfRows_) return;
  ++changingSelection_;
  // Highest first, so that the runs below keep their indexes.
  forEachRun(indexes, true, [this](int first, int last) {
    model_->beginRemove(first, last);
    numberOfRows_ -= last - first + 1;
    model_->endRemove();
  });
  selection_->rowsRemoved(indexes);
  selection_->show();
  --changingSelection_;
  fitColumnToContents();
}

void TableView::reloadDataForRowIndexes(const IndexSet& indexes) {
  forEachRun(indexes, false, [this](int first, int last) {
    if (first >= 0 && last < numberOfRows_) model_->changed(first, last);
  });
  fitColumnToContents();
}

void TableView::scrollRowToVisible(int row) {
  if (QTableView* view = tableView(); view && row >= 0 && row < numberOfRows_)
    view->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

int TableView::selectedRow() const {
  const IndexSet& rows = selection_->rows();
  if (rows.empty()) return -1;
  const QModelIndex current = selection_->currentIndex();
  if (current.isValid() && rows.contains(current.row())) return current.row();
  return rows.first();
}

int TableView::numberOfSelectedRows() const { return static_cast<int>(selection_->rows().size()); }

IndexSet TableView::selectedRowIndexes() const { return selection_->rows(); }

void TableView::selectRowIndexes(const IndexSet& indexes, bool extendSelection) {
  QTableView* view = tableView();
  if (!view) return;
  ++changingSelection_;
  IndexSet rows =
      indexes.empty() || (indexes.first() >= 0 && indexes.last() < numberOfRows_)
          ? indexes
          : indexes.below(numberOfRows_).without(IndexSet::ofRange(std::min(0, indexes.first()), -1));
  // A selection made anew is where Shift with an arrow key extends from, as after a click: the view
  // takes its current index as the start of the next extension.
  const int first = rows.empty() ? -1 : rows.first();
  if (!extendSelection && first >= 0) view->setCurrentIndex(model_->index(first, 0));
  if (!extendSelection) selection_->change(IndexSet(), QItemSelectionModel::Clear);
  selection_->change(std::move(rows), QItemSelectionModel::Select);
  if (first >= 0) selection_->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
  --changingSelection_;
}

void TableView::selectAll() {
  if (QTableView* view = tableView()) {
    ++changingSelection_;
    view->selectAll();
    --changingSelection_;
  }
}

void TableView::deselectAll() {
  ++changingSelection_;
  selection_->change(IndexSet(), QItemSelectionModel::Clear);
  --changingSelection_;
}

bool TableView::isHiddenOrHasHiddenAncestor() const {
  QTableView* view = tableView();
  return !view || !view->isVisibleTo(view->window());
}

}  // namespace trellwick

#include "platform/appkit/table_view.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include "platform/appkit/event_filter.h"
#include "platform/appkit/text_conversion.h"

namespace trellwick {
namespace {

// A cell shows at most this many code units of its text, then an ellipsis: laying out the whole of a
// very long value (a file may hold one of many megabytes) takes seconds at every repaint, and no
// screen shows more than the beginning anyway.
constexpr std::size_t kLongestCellText = 1000;

QString cellText(const Text& text) {
  if (text.size() <= kLongestCellText) return toQString(text);
  std::size_t shown = kLongestCellText;
  if (text[shown - 1] >= 0xD800 && text[shown - 1] <= 0xDBFF) --shown;  // never split a character
  return toQString(TextView(text).substr(0, shown)) + QChar(0x2026);
}

}  // namespace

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
    std::optional<Text> value =
        table_.dataSource_->tableView(table_, table_.tableColumnAtIndex(index.column()), index.row());
    return value ? QVariant(cellText(*value)) : QVariant();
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

 private:
  TableView& table_;
};

TableView::TableView(QTableView* view, WindowController* windowController) : Control(view, windowController) {
  QStringList identifiers = view->property("columnIdentifiers").toStringList();
  QStringList titles = view->property("columnTitles").toStringList();
  for (qsizetype i = 0; i < identifiers.size(); ++i) {
    QString title = i < titles.size() ? titles[i] : identifiers[i];
    columns_.push_back(std::make_unique<TableColumn>(identifiers[i].toStdString(), toText(title)));
  }
  model_ = std::make_unique<Model>(*this);
  view->setModel(model_.get());
  // Qt edits a cell on double-click and may sort by a header click; the rows are the data source's.
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSortingEnabled(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);

  // The click action follows every click in the table, on a row or on empty space (which clears the
  // selection); keyboard selection sends nothing.
  filter_ =
      std::make_unique<EventFilter>([this](QObject*, QEvent* event) { return handleViewportEvent(event); });
  view->viewport()->installEventFilter(filter_.get());
}

TableView::~TableView() {
  if (QTableView* view = tableView()) {
    view->viewport()->removeEventFilter(filter_.get());
    view->setModel(nullptr);
  }
}

bool TableView::handleViewportEvent(QEvent* event) {
  QTableView* view = tableView();
  if (!view) return false;
  // Every button selects the row under the pointer on its press, so every click sends the action on
  // its release, which then sees the new selection, and the fields always show the selected row.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!view->indexAt(mouse->position().toPoint()).isValid()) {
      deselectAll();
      view->setCurrentIndex(QModelIndex());
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    sendAction();
  }
  return false;
}

QTableView* TableView::tableView() const { return static_cast<QTableView*>(widget()); }

void TableView::reloadData() {
  int selected = selectedRow();
  model_->beginReset();
  numberOfRows_ = dataSource_ ? std::max(0, dataSource_->numberOfRowsInTableView(*this)) : 0;
  model_->endReset();
  if (selected >= 0 && selected < numberOfRows_) selectRowIndexes(indexSetWithIndex(selected), false);
}

int TableView::selectedRow() const {
  QTableView* view = tableView();
  if (!view || !view->selectionModel()) return -1;
  QModelIndexList rows = view->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  int row = rows.front().row();
  for (const QModelIndex& index : rows) row = std::min(row, index.row());
  return row;
}

void TableView::selectRowIndexes(const IndexSet& indexes, bool extendSelection) {
  QTableView* view = tableView();
  if (!view || !view->selectionModel()) return;
  QItemSelectionModel* selection = view->selectionModel();
  if (!extendSelection) selection->clearSelection();
  for (int row : indexes) {
    if (row < 0 || row >= numberOfRows_) continue;
    QModelIndex index = model_->index(row, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

void TableView::deselectAll() {
  if (QTableView* view = tableView(); view && view->selectionModel())
    view->selectionModel()->clearSelection();
}

TableColumn* TableView::tableColumnWithIdentifier(const std::string& identifier) {
  for (auto& column : columns_)
    if (column->identifier() == identifier) return column.get();
  return nullptr;
}

}  // namespace trellwick

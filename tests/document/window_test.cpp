// The window resource "VMXEditor" as the platform loads it: outlets, columns, pop-up items, actions,
// accessible names, tab order and how the window grows; the class as the application names it.

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "platform/appkit/message_bar_stack.h"
#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

class WindowTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    VMXEditorTest::SetUp();
    ASSERT_NE(open("window.vmx", "a = \"1\"\n"), nullptr);
  }
  // True when the cell at `index` is too narrow for its text: it then has a tooltip.
  bool cutOff(const QModelIndex& index) const {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) ADD_FAILURE() << "a tooltip stays on screen";
    const QPoint centre = table->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, centre, table->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(table->viewport(), &help);
    const bool shown = QToolTip::isVisible();
    QToolTip::hideText();
    return shown;
  }
  std::string actionOf(const char* objectName) const {
    Control* control = document->windowController()->controlNamed(objectName);
    return control ? control->action() : "<no control>";
  }
};

// The fields' clear buttons come once the window has been painted, not before it shows.
TEST_F(WindowTest, TheFieldsGetTheirClearButtonsOnceTheWindowHasBeenPainted) {
  const char* fields[] = {"entryFilter", "editNewKey", "editNewValue"};
  for (const char* name : fields) {
    auto* field = window->findChild<QLineEdit*>(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->isClearButtonEnabled(); })) << name;
  }
}

TEST_F(WindowTest, TheWindowResourceIsNamedVMXEditor) { EXPECT_EQ(document->windowNibName(), "VMXEditor"); }

TEST_F(WindowTest, EveryOutletIsConnectedAndTheTableHasTheKeyAndValueColumns) {
  for (Control* outlet : std::initializer_list<Control*>{document->tabView, document->editNewKey,
                                                         document->editNewValue, document->editTable})
    ASSERT_NE(outlet, nullptr);
  // Each preset's place in presetPopUps holds the pop-up named by its row, and the nine pop-ups all have one.
  std::set<std::string> presetPopUps;
  for (std::size_t row = 0; row < kPresets.size(); ++row) {
    PopUpButton* button = document->presetPopUps[row];
    ASSERT_NE(button, nullptr) << kPresets[row].outlet;
    EXPECT_EQ(button->comboBox()->objectName().toStdString(), kPresets[row].outlet);
    presetPopUps.insert(button->comboBox()->objectName().toStdString());
  }
  EXPECT_EQ(presetPopUps,
            (std::set<std::string>{"preconfigAbsMouse", "preconfigAutoAnswer", "preconfigBIOSDelay",
                                   "preconfigBufferedIO", "preconfigCLIHLT", "preconfigParavirt",
                                   "preconfigUSBDebug", "preconfigUSBHID", "preconfigVNCServer"}));
  ASSERT_EQ(document->editTable->numberOfColumns(), 2);
  EXPECT_EQ(document->editTable->tableColumnAtIndex(0).identifier(), "Key");
  EXPECT_EQ(document->editTable->tableColumnAtIndex(1).identifier(), "Value");
  EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Key");
  EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), "Value");
}

TEST_F(WindowTest, ControlsSendTheirActionsAndOnlyTheTableActionIsSetByTheDocument) {
  EXPECT_EQ(actionOf("addButton"), "editAddNewLine:");
  EXPECT_EQ(actionOf("deleteButton"), "editDeleteSelectedLine:");
  EXPECT_EQ(actionOf("editTable"), "clickTableAction:");
  // Return in either field adds or replaces, as the button does.
  EXPECT_EQ(actionOf("editNewKey"), "editAddNewLine:");
  EXPECT_EQ(actionOf("editNewValue"), "editAddNewLine:");
  EXPECT_EQ(actionOf("entryFilter"), "filterEntries:");
  EXPECT_EQ(actionOf("entryFilterCount"), "");
  for (const char* name : {"preconfigBIOSDelay", "preconfigVNCServer", "preconfigAutoAnswer",
                           "preconfigParavirt", "preconfigAbsMouse", "preconfigCLIHLT", "preconfigBufferedIO",
                           "preconfigUSBDebug", "preconfigUSBHID"})
    EXPECT_EQ(actionOf(name), "preconfigChangeSettings:") << name;
}

TEST_F(WindowTest, PopUpItemsFollowTheirPositionsWithTitlesAUserUnderstands) {
  const QStringList generic{"Off", "On", "Other value"};
  const std::pair<const char*, QStringList> expected[] = {
      {"preconfigBIOSDelay", {"No delay", "1 second", "2 seconds", "5 seconds", "10 seconds", "Other value"}},
      {"preconfigVNCServer", {"Disabled", "Enabled", "Other value"}},
      {"preconfigAutoAnswer", generic},
      {"preconfigParavirt", generic},
      {"preconfigAbsMouse", generic},
      {"preconfigCLIHLT", generic},
      {"preconfigBufferedIO", generic},
      {"preconfigUSBDebug", generic},
      {"preconfigUSBHID", generic},
  };
  for (const auto& [name, titles] : expected) {
    QComboBox* combo = popUp(name);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    EXPECT_EQ(shown, titles) << name;
  }
}

TEST_F(WindowTest, EveryControlHasAnAccessibleNameAndEveryPopUpAPlainLabel) {
  QStringList controls;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    Control* control = document->windowController()->controlNamed(widget->objectName().toStdString());
    if (!control) continue;
    if (qobject_cast<QTabBar*>(widget->parentWidget())) continue;  // the tab bar's own scroll buttons
    // The bars' place, unnamed as any layout's container: each bar is named by its text, each of its
    // buttons by its title.
    if (dynamic_cast<MessageBarStack*>(control)) continue;
    controls << widget->objectName();
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
  }
  controls.sort();
  EXPECT_EQ(controls,
            (QStringList{"addButton", "deleteButton", "editNewKey", "editNewKeyMeaning", "editNewValue",
                         "editTable", "entryFilter", "entryFilterCount", "noProblems", "preconfigAbsMouse",
                         "preconfigAutoAnswer", "preconfigBIOSDelay", "preconfigBufferedIO", "preconfigCLIHLT",
                         "preconfigParavirt", "preconfigUSBDebug", "preconfigUSBHID", "preconfigVNCServer",
                         "problemTable", "tabView"}));
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->buddy()) continue;
    EXPECT_FALSE(label->text().contains('.')) << "a label names no key: " << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(':')) << label->text().toStdString();
  }
  for (const char* name : {"preconfigBIOSDelay", "preconfigUSBHID", "editNewKey"}) {
    bool labelled = false;
    for (QLabel* label : window->findChildren<QLabel*>())
      labelled = labelled || label->buddy() == window->findChild<QWidget*>(name);
    EXPECT_TRUE(labelled) << name;
  }
}

TEST_F(WindowTest, TabOrderFollowsTheLayout) {
  // The tab bar, then each tab's controls; those of the tabs not shown are passed over.
  const QStringList expected{"tabView",
                             "problemTable",
                             "entryFilter",
                             "editTable",
                             "editNewKey",
                             "editNewValue",
                             "addButton",
                             "deleteButton",
                             "preconfigBIOSDelay",
                             "preconfigVNCServer",
                             "preconfigAutoAnswer",
                             "preconfigParavirt",
                             "preconfigAbsMouse",
                             "preconfigCLIHLT",
                             "preconfigBufferedIO",
                             "preconfigUSBDebug",
                             "preconfigUSBHID"};
  QStringList chain;
  QWidget* widget = tabs;
  do {
    if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
      chain << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != tabs);
  EXPECT_EQ(chain, expected);

  // Tab leaves the table for the next control, and Shift+Tab comes back, wherever the table's current
  // cell is; the arrow keys stay inside the table.
  ASSERT_NE(open("tabbing.vmx", "a = \"1\"\nb = \"2\"\nc = \"3\"\n"), nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const struct {
    const char* rule;
    QWidget* from;
    int key;
    QWidget* to;
  } steps[] = {
      {"Tab from the filter field reaches the table", window->findChild<QWidget*>("entryFilter"), Qt::Key_Tab,
       table},
      {"Down stays in the table", table, Qt::Key_Down, table},
      {"Right stays in the table", table, Qt::Key_Right, table},
      {"Tab from the table reaches the Key field", table, Qt::Key_Tab, keyField},
      {"Shift+Tab from the Key field comes back to the table", keyField, Qt::Key_Backtab, table},
      {"Shift+Tab from the table reaches the filter field", table, Qt::Key_Backtab,
       window->findChild<QWidget*>("entryFilter")},
      {"Tab from the Value field reaches Add or Replace", valueField, Qt::Key_Tab, addButton},
  };
  for (const auto& step : steps) {
    step.from->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), step.from) << step.rule;
    QTest::keyClick(step.from, static_cast<Qt::Key>(step.key));
    EXPECT_EQ(QApplication::focusWidget(), step.to) << step.rule;
  }
}

TEST_F(WindowTest, TheWindowHasASensibleMinimumSizeAndTheTableStretchesWithIt) {
  QSize minimum = window->minimumSize();
  EXPECT_GE(minimum.width(), 500);
  EXPECT_GE(minimum.height(), 400);
  window->resize(minimum);
  QApplication::processEvents();
  QSize small = table->size();
  window->resize(minimum + QSize(300, 200));
  QApplication::processEvents();
  EXPECT_EQ(table->width() - small.width(), 300);
  EXPECT_EQ(table->height() - small.height(), 200);
  EXPECT_EQ(table->horizontalHeader()->sectionSize(0) + table->horizontalHeader()->sectionSize(1),
            table->viewport()->width())
      << "the columns fill the table";
}

TEST_F(WindowTest, AtTheMinimumSizeNoTextIsClipped) {
  window->resize(window->minimumSize());
  for (int tab : {0, 1}) {
    switchToTab(tab);
    QWidget* page = tabs->currentWidget();
    for (QWidget* widget : page->findChildren<QWidget*>()) {
      if (!widget->isVisible() ||
          (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget) &&
           !qobject_cast<QComboBox*>(widget)))
        continue;
      if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) continue;
      EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
    }
  }
}

TEST_F(WindowTest, RowsAreAsHighAsALineOfTheTablesFontAndAllAlike) {
  ASSERT_NE(open("rows.vmx", "a = \"1\"\nb = \"2\"\nc = \"3\"\n"), nullptr);
  int defaultHeight = 0;
  for (int pointSize : {0, 9, 24}) {  // 0: the application's font
    QFont font = QApplication::font();
    if (pointSize > 0) font.setPointSize(pointSize);
    table->setFont(font);
    QApplication::processEvents();
    const int line = QFontMetrics(font).height();
    const int height = table->rowHeight(0);
    EXPECT_GE(height, line) << pointSize << " pt: a line of text fits";
    EXPECT_LE(height, line + line / 2) << pointSize << " pt: no more than a small margin around it";
    EXPECT_EQ(table->rowHeight(2), height) << pointSize << " pt";
    if (pointSize == 0) defaultHeight = height;
    if (pointSize == 24) {
      EXPECT_GT(height, defaultHeight) << "rows grow with the font";
    }
  }
}

// A cell too narrow for its text shows the text in a tooltip; a cell that shows all of it has none.
TEST_F(WindowTest, ACutOffCellShowsItsTextAsATooltip) {
  const std::string longKey(150, 'k');
  const std::string longValue = "\"" + std::string(120, 'v') + " <b>not bold</b>  two spaces\"";
  const std::string hugeValue = "\"" + std::string(2'000'000, 'h') + "\"";
  ASSERT_NE(
      open("tips.vmx", "a = \"1\"\nb = " + longValue + "\n" + longKey + " = \"2\"\nc = " + hugeValue + "\n"),
      nullptr);
  window->resize(720, 540);
  QApplication::processEvents();
  // Rows: a, b, c, then the long key.
  const struct {
    const char* rule;
    int row, column;
    QString tip;  // empty: none
  } cases[] = {
      {"a short key", 0, 0, ""},
      {"a short value", 0, 1, ""},
      {"a long value, markup and spaces as they are", 1, 1, QString::fromStdString(longValue)},
      {"a long key in a column that stops at its limit", 3, 0, QString::fromStdString(longKey)},
      {"a huge value, by the part that the cell holds", 2, 1, "\"" + QString(999, 'h') + QChar(0x2026)},
  };
  for (const auto& c : cases) {
    const QRect cell = table->visualRect(table->model()->index(c.row, c.column));
    ASSERT_TRUE(table->viewport()->rect().intersects(cell)) << c.rule;
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &help);
    if (c.tip.isEmpty()) {
      EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); })) << c.rule << ": a tooltip shows";
      continue;
    }
    ASSERT_TRUE(QToolTip::isVisible()) << c.rule;
    // The tooltip breaks the text into lines; the lines together are the text.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText().remove('\n').remove(QChar::LineSeparator), c.tip) << c.rule;
    QToolTip::hideText();
  }
}

// The Key column is as wide as the keys on screen need, up to half of the table, and the Value column
// has the rest, also at the window's minimum size and with keys far too long for the Key column.
TEST_F(WindowTest, TheKeyColumnFitsItsKeysUpToALimitAndTheValueColumnHasTheRest) {
  const struct {
    const char* rule;
    std::string file;
    std::string widestKey;  // the key whose width the column takes; empty: the column stops at its limit
  } cases[] = {
      {"short keys", "a = \"1\"\nmemsize = \"4096\"\n", "memsize"},
      {"a key as long as a preset's", "bios.bootDelay = \"0\"\nRemoteDisplay.vnc.enabled = \"TRUE\"\n",
       "RemoteDisplay.vnc.enabled"},
      {"a key too long for the column", std::string(200, 'k') + " = \"1\"\nb = \"2\"\n", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    ASSERT_NE(open(QString("columns%1.vmx").arg(n++), c.file), nullptr);
    for (QSize size : {window->minimumSize(), QSize(1000, 700)}) {
      window->resize(size);
      QApplication::processEvents();
      QHeaderView* header = table->horizontalHeader();
      const int width = table->viewport()->width();
      const int keyColumn = header->sectionSize(0);
      EXPECT_EQ(keyColumn + header->sectionSize(1), width) << c.rule << ": the columns fill the table";
      EXPECT_LE(keyColumn, width / 2) << c.rule;
      EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << c.rule << ": both columns are in view";
      const int keyText = QFontMetrics(table->font()).horizontalAdvance(QString::fromStdString(c.widestKey));
      if (!c.widestKey.empty()) {
        const QModelIndex widest =
            table->model()
                ->match(table->model()->index(0, 0), Qt::DisplayRole, QString::fromStdString(c.widestKey))
                .value(0);
        ASSERT_TRUE(widest.isValid()) << c.rule;
        EXPECT_FALSE(cutOff(widest)) << c.rule << ": the key shows whole";
        EXPECT_LE(keyColumn, std::max(keyText, header->sectionSizeHint(0)) + 40) << c.rule << ": no more";
      } else {
        EXPECT_GE(keyColumn, width / 2 - 1) << c.rule << ": the column stops at its limit";
      }
    }
  }

  // An added key that is wider widens the column at once.
  ASSERT_NE(open("widening.vmx", "a = \"1\"\n"), nullptr);
  const int narrow = table->horizontalHeader()->sectionSize(0);
  add("a.much.longer.key.than.before", "\"1\"");
  EXPECT_GT(table->horizontalHeader()->sectionSize(0), narrow);
  EXPECT_GE(table->horizontalHeader()->sectionSize(0),
            QFontMetrics(table->font()).horizontalAdvance("a.much.longer.key.than.before"));

  // A width the user gives the column stays, at reloads and changes of size.
  table->horizontalHeader()->resizeSection(0, 123);
  document->editTable->reloadData();
  window->resize(window->minimumSize() + QSize(50, 0));
  QApplication::processEvents();
  EXPECT_EQ(table->horizontalHeader()->sectionSize(0), 123);
}

// Alt with a letter reaches one thing: a tab, a field's label, a button, or a menu of the menu bar.
TEST_F(WindowTest, NoTwoControlsOnATabOrMenusShareAnAltKey) {
  auto mnemonic = [](const QString& text) -> QChar {
    const qsizetype at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
  };
  QStringList taken;  // the letters of the tabs and of the menu bar's menus count on every tab
  for (int i = 0; i < tabs->count(); ++i) taken << mnemonic(tabs->tabText(i));
  QFile menu(":/resources/MainMenu.ui");
  ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
  const QString menuText = QString::fromUtf8(menu.readAll());
  // The menus' titles are the only "title" properties of the menu resource.
  static const QRegularExpression title(R"(<property name="title">\s*<string>([^<]*)</string>)");
  for (auto match = title.globalMatch(menuText); match.hasNext();)
    taken << mnemonic(match.next().captured(1).replace("&amp;", "&"));
  for (int i = 0; i < tabs->count(); ++i) {
    QStringList letters = taken;
    for (QWidget* widget : tabs->widget(i)->findChildren<QWidget*>()) {
      QString text;
      if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
      const QChar letter = mnemonic(text);
      if (letter.isNull()) continue;
      EXPECT_FALSE(letters.contains(letter)) << "Alt+" << QString(letter).toStdString() << " twice, at \""
                                             << text.toStdString() << "\" on tab " << i;
      letters << letter;
    }
  }
}

}  // namespace
}  // namespace trellwick

namespace trellwick {
namespace {

// With a large font the window is larger from the start, its minimum size leaves room for every text,
// and the keys show whole; a filter that lets no row through keeps the Key column as it was.
TEST_F(WindowTest, TheWindowGrowsWithTheFontAndTheKeyColumnKeepsItsWidth) {
  const QSize defaultMinimum = window->minimumSize();
  const QSize defaultSize = window->size();
  struct LargeFont {
    QFont before = QApplication::font();
    LargeFont() {
      QFont large = before;
      large.setPointSize(18);
      QApplication::setFont(large);
    }
    ~LargeFont() { QApplication::setFont(before); }
  } large;
  const std::string file = "ethernet0.connectionType = \"nat\"\nethernet0.addressType = \"generated\"\n";
  ASSERT_NE(open("large.vmx", file), nullptr);
  ASSERT_EQ(table->font().pointSize(), 18);
  EXPECT_GT(window->minimumSize().width(), defaultMinimum.width());
  EXPECT_GT(window->minimumSize().height(), defaultMinimum.height());
  EXPECT_GE(window->width(), defaultSize.width());
  EXPECT_GE(window->height(), window->minimumSize().height());

  // At its first size the keys show whole, and at its minimum no text is cut.
  QApplication::processEvents();
  for (int row = 0; row < 2; ++row)
    EXPECT_FALSE(cutOff(table->model()->index(row, 0))) << "row " << row << ": the key shows whole";
  window->resize(window->minimumSize());
  for (int tab : {0, 1}) {
    switchToTab(tab);
    for (QWidget* widget : tabs->currentWidget()->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
        EXPECT_GE(widget->height(), widget->heightForWidth(widget->width())) << widget->objectName().toStdString();
      } else if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                 qobject_cast<QComboBox*>(widget)) {
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
        EXPECT_GE(widget->height(), widget->sizeHint().height()) << widget->objectName().toStdString();
      }
    }
  }

  switchToTab(0);
  window->resize(window->minimumSize() + QSize(200, 0));
  QApplication::processEvents();
  const int keyColumn = table->horizontalHeader()->sectionSize(0);
  EXPECT_GT(keyColumn, table->horizontalHeader()->sectionSizeHint(0)) << "wider than its title";
  type(window->findChild<QLineEdit*>("entryFilter"), "matches nothing at all");
  ASSERT_EQ(document->editTable->numberOfRows(), 0);
  EXPECT_EQ(table->horizontalHeader()->sectionSize(0), keyColumn);
  type(window->findChild<QLineEdit*>("entryFilter"), "");
  EXPECT_EQ(table->horizontalHeader()->sectionSize(0), keyColumn);
}

}  // namespace
}  // namespace trellwick

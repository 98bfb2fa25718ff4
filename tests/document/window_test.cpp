// The window resource "VMXEditor" as the platform loads it: outlets, columns, pop-up items, actions,
// accessible names, tab order and how the window grows; the class as the application names it.

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <cstddef>
#include <set>
#include <string>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

class WindowTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    VMXEditorTest::SetUp();
    ASSERT_NE(open("window.vmx", "a = \"1\"\n"), nullptr);
  }
  std::string actionOf(const char* objectName) const {
    Control* control = document->windowController()->controlNamed(objectName);
    return control ? control->action() : "<no control>";
  }
};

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
  EXPECT_EQ(actionOf("editNewKey"), "");
  EXPECT_EQ(actionOf("editNewValue"), "");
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
    if (!document->windowController()->controlNamed(widget->objectName().toStdString())) continue;
    if (qobject_cast<QTabBar*>(widget->parentWidget())) continue;  // the tab bar's own scroll buttons
    controls << widget->objectName();
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
  }
  controls.sort();
  EXPECT_EQ(controls, (QStringList{"addButton", "deleteButton", "editNewKey", "editNewValue", "editTable",
                                   "preconfigAbsMouse", "preconfigAutoAnswer", "preconfigBIOSDelay",
                                   "preconfigBufferedIO", "preconfigCLIHLT", "preconfigParavirt",
                                   "preconfigUSBDebug", "preconfigUSBHID", "preconfigVNCServer", "tabView"}));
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
  const QStringList expected{"tabView",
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

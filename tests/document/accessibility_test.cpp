// What accessibility tools learn of the window, through the accessibility interfaces of its real
// widgets and the events Qt sends them: the bars are alerts and say so when they come, every control
// has a name, each key is told once, and a tab not shown never takes the accessible focus.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

// Qt sends accessibility events only while the platform's accessibility is on, which the bridge to
// the desktop's accessibility bus turns on when a screen reader listens; the offscreen platform has
// no bridge, and only Qt's private API turns it on. These declare the two functions of that API that
// do, as the library exports them.
class QPlatformAccessibility {
 public:
  void setActive(bool active);
};
class QPlatformIntegration {
 public:
  QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
 public:
  static QPlatformIntegration* platform_integration;
};

namespace trellwick {
namespace {

struct Told {
  QAccessible::Event type;
  QObject* object;
  QString child;  // the name of the child the event is about, or empty
};
std::vector<Told>* told = nullptr;

void record(QAccessibleEvent* event) {
  if (!told) return;
  QString child;
  if (QAccessibleInterface* of = event->accessibleInterface(); of && event->child() >= 0)
    if (QAccessibleInterface* item = of->child(event->child())) child = item->text(QAccessible::Name);
  told->push_back({event->type(), event->object(), child});
}

class AccessibilityTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    ASSERT_NE(open("machine.vmx", "a = \"1\"\nb = \"2\"\n"), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    told = &events;
    QAccessible::installUpdateHandler(record);
    QGuiApplicationPrivate::platform_integration->accessibility()->setActive(true);
  }
  void TearDown() override {
    QGuiApplicationPrivate::platform_integration->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    told = nullptr;
    VMXEditorTest::TearDown();
  }
  // The machine of the file runs, as its lock folder says; true once its bar shows.
  bool machineRuns() {
    std::filesystem::create_directory(path("machine.vmx.lck"));
    return QTest::qWaitFor([this] { return bar() && bar()->isVisible(); });
  }
  QFrame* bar() const { return window->findChild<QFrame*>("messageBar"); }

  std::vector<Told> events;
};

// Each interface under `root`, depth first.
void forEachInterface(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
  if (!root) return;
  visit(root);
  for (int i = 0; i < root->childCount(); ++i) forEachInterface(root->child(i), visit);
}

TEST_F(AccessibilityTest, ABarIsAnAlertNamedByItsTextAndToldOnceWhenItComes) {
  ASSERT_TRUE(machineRuns());
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(bar());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->role(), QAccessible::AlertMessage);
  const QString text =
      "The virtual machine of “machine.vmx” seems to be running. It may overwrite your changes "
      "when it stops.";
  EXPECT_EQ(shown->text(QAccessible::Name), text);
  int alerts = 0;
  int shows = 0;  // what the bridge to the desktop's accessibility bus passes on
  for (const Told& event : events) {
    alerts += event.type == QAccessible::Alert && event.object == bar();
    shows += event.type == QAccessible::ObjectShow && event.object == bar();
  }
  EXPECT_EQ(alerts, 1);
  EXPECT_GE(shows, 1);

  // Hidden and shown again with its window, it is no news.
  window->hide();
  window->show();
  QApplication::processEvents();
  alerts = 0;
  for (const Told& event : events) alerts += event.type == QAccessible::Alert;
  EXPECT_EQ(alerts, 1);
}

// Everything a user can reach, or that is shown to accessibility tools as something to press or look
// at, has a name: the fields' clear buttons, a bar's icon, the status line's corner among them.
TEST_F(AccessibilityTest, EveryControlAndEveryImageHasAName) {
  ASSERT_TRUE(machineRuns());
  document->windowController()->setStatusText(u"Opened");
  // The clear buttons come once the window has been painted.
  ASSERT_TRUE(QTest::qWaitFor([this] { return keyField->isClearButtonEnabled(); }));
  const std::map<QString, QString> expected{{"entryFilter", "Clear the filter"},
                                            {"editNewKey", "Clear the key"},
                                            {"editNewValue", "Clear the value"}};
  for (const auto& [field, name] : expected) {
    auto* button = window->findChild<QLineEdit*>(field)->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr) << field.toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), name);
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window->findChild<QLabel*>("messageBarIcon"))
                ->text(QAccessible::Name),
            "Warning");

  const QAccessible::Role named[] = {QAccessible::Button,   QAccessible::EditableText, QAccessible::ComboBox,
                                     QAccessible::Table,    QAccessible::PageTab,      QAccessible::Graphic,
                                     QAccessible::Grip,     QAccessible::AlertMessage, QAccessible::MenuItem,
                                     QAccessible::CheckBox, QAccessible::PageTabList};
  QStringList unnamed;
  forEachInterface(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* item) {
    if (item->role() == QAccessible::Separator) return;
    const bool reachable = item->state().focusable && !item->state().invisible;
    if (!reachable && !std::count(std::begin(named), std::end(named), item->role())) return;
    if (item->role() == QAccessible::Cell || item->role() == QAccessible::ListItem) return;  // their text
    if (item->text(QAccessible::Name).isEmpty())
      unnamed << QString("%1 (role %2)")
                     .arg(item->object() ? item->object()->metaObject()->className() : "part")
                     .arg(int(item->role()));
  });
  EXPECT_EQ(unnamed, QStringList());
}

// A screen reader reads the keys of each of a control's actions, and, for an action without keys of
// its own, the control's accelerator (as the bridge to the desktop's accessibility bus gives them):
// Alt with a letter is told once, for the action it does.
TEST_F(AccessibilityTest, EachKeyOfAControlIsToldOnce) {
  ASSERT_TRUE(machineRuns());
  const struct {
    QWidget* control;
    QString key;
  } cases[] = {
      {addButton, "Alt+A"},
      {deleteButton, "Alt+D"},
      {keyField, "Alt+K"},
      {valueField, "Alt+V"},
  };
  for (const auto& c : cases) {
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(c.control);
    ASSERT_NE(item, nullptr);
    QStringList keys;
    QAccessibleActionInterface* actions = item->actionInterface();
    ASSERT_NE(actions, nullptr);
    for (const QString& action : actions->actionNames()) {
      QStringList own = actions->keyBindingsForAction(action);
      if (own.isEmpty() && !item->text(QAccessible::Accelerator).isEmpty())
        own << item->text(QAccessible::Accelerator);
      keys << own;
    }
    EXPECT_EQ(keys, QStringList{c.key}) << c.control->objectName().toStdString();
  }
  // Pressing by the interface still presses.
  QAccessibleInterface* add = QAccessible::queryAccessibleInterface(addButton);
  EXPECT_EQ(add->role(), QAccessible::Button);
  EXPECT_EQ(add->text(QAccessible::Name), "Add or replace entry");
  keyField->setText("added");
  valueField->setText("\"1\"");
  add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([this] { return document->editTable->numberOfRows() == 3; }));
}

// On the Presets tab the entry table is hidden: moving through the tab, or to it from the table, never
// tells accessibility tools that a cell of that table has the focus.
TEST_F(AccessibilityTest, TheTableOfAHiddenTabNeverTakesTheAccessibleFocus) {
  clickRow(1);
  ASSERT_EQ(QApplication::focusWidget(), table);
  events.clear();
  QTest::keyClick(table, Qt::Key_P, Qt::AltModifier);
  ASSERT_EQ(tabs->currentIndex(), 1);
  for (int step = 0; step < 12; ++step) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QStringList focused;
  for (const Told& event : events)
    if (event.type == QAccessible::Focus) {
      auto* widget = qobject_cast<QWidget*>(event.object);
      if (!widget || !widget->isVisible()) focused << event.object->objectName() + " " + event.child;
    }
  EXPECT_EQ(focused, QStringList());

  // Back on the Entries tab the table has its row, and its cell has the focus again.
  events.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
  ASSERT_EQ(tabs->currentIndex(), 0);
  table->setFocus(Qt::TabFocusReason);
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(document->editTable->selectedRow(), 0);
  bool cell = false;
  for (const Told& event : events) cell = cell || (event.type == QAccessible::Focus && event.object == table);
  EXPECT_TRUE(cell);
}

}  // namespace
}  // namespace trellwick

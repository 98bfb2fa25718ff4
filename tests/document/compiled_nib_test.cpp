// The forms compiled into the program are its window and menu resources: a window made of them is the
// window made by reading the .ui files, object for object, in the same tab order and to the pixel.

#include <QDebug>
#include <QImage>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

// What a window is made of and what it shows, with each tab in front: each widget and action of its
// tree (the menu bar's included) with its class, name and the values of its properties, and the
// picture of the window; and the widgets along its focus chain.
struct WindowLook {
  QStringList objects;
  QStringList focusChain;
  std::vector<QImage> tabs;
};

// The class, name and properties of `object`. Where a widget is on screen is told only while it shows:
// the layout of a hidden tab is done when the tab shows.
QString described(const QObject* object) {
  static const QStringList placement = {
      "geometry", "frameGeometry", "normalGeometry", "x",         "y",
      "pos",      "frameSize",     "size",           "width",     "height",
      "rect",     "childrenRect",  "childrenRegion", "frameRect", "contentsRect"};
  const auto* widget = qobject_cast<const QWidget*>(object);
  QString text;
  QDebug out(&text);
  out.nospace() << object->metaObject()->className() << " \"" << object->objectName() << "\"";
  const QMetaObject* meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (!property.isReadable() || (widget && !widget->isVisible() && placement.contains(property.name())))
      continue;
    out << "\n  " << property.name() << " = " << property.read(object);
  }
  // The two ways set a widget's dynamic properties in orders of their own: their order means nothing.
  QList<QByteArray> dynamicNames = object->dynamicPropertyNames();
  std::sort(dynamicNames.begin(), dynamicNames.end());
  for (const QByteArray& name : dynamicNames)
    out << "\n  (" << name << ") = " << object->property(name.constData());
  // An icon made again (the application's, for each application the test makes) has a key of its own.
  static const QRegularExpression cacheKey("cacheKey=0x[0-9a-f]+");
  return text.remove(cacheKey);
}

class CompiledNibTest : public VMXEditorTest {
 protected:
  // Opens the same small file in a window made of the compiled forms or of the .ui files read, and
  // takes its look once its first paint has given the fields their clear buttons; then closes it.
  WindowLook lookOfWindow(bool compiled) {
    setCompiledNibs(compiled ? compiledNibs() : std::vector<CompiledNib>{});
    WindowLook look;
    loadMainMenu();
    controller().setDocumentTypes({DocumentType{"Virtual machine configuration", "VMXEditor", {"vmx"}, {}}});
    if (!open("window.vmx", "memsize = \"2048\"\ndisplayName = \"A machine\"\nsound.present = \"TRUE\"\n")) {
      ADD_FAILURE() << "the file did not open";
      return look;
    }
    document->windowController()->showWindow();
    const auto clearButtons = [this] {
      for (const char* name : {"entryFilter", "editNewKey", "editNewValue"})
        if (!window->findChild<QLineEdit*>(name)->isClearButtonEnabled()) return false;
      return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(clearButtons));
    for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain())
      look.focusChain << QString("%1 \"%2\"").arg(widget->metaObject()->className(), widget->objectName());
    for (int i = 0; i < tabs->count(); ++i) {
      switchToTab(i);
      look.objects << described(window);
      // Widgets and actions: the layouts show in where the widgets are.
      for (const QObject* object : window->findChildren<QObject*>())
        if (object->isWidgetType() || qobject_cast<const QAction*>(object)) look.objects << described(object);
      look.tabs.push_back(window->grab().toImage());
    }
    DocumentController::releaseSharedDocumentController();
    QApplication::processEvents();
    return look;
  }
};

TEST_F(CompiledNibTest, AWindowOfTheCompiledFormsIsTheWindowOfTheUiFiles) {
  const WindowLook read = lookOfWindow(false);
  const WindowLook compiled = lookOfWindow(true);
  ASSERT_FALSE(read.objects.isEmpty());
  EXPECT_EQ(compiled.objects.size(), read.objects.size());
  for (qsizetype i = 0; i < std::min(compiled.objects.size(), read.objects.size()); ++i)
    if (compiled.objects[i] != read.objects[i]) {
      ADD_FAILURE() << "object " << i << " differs; compiled:\n"
                    << compiled.objects[i].toStdString() << "\nread:\n"
                    << read.objects[i].toStdString();
      break;
    }
  EXPECT_EQ(compiled.focusChain, read.focusChain);
  ASSERT_EQ(compiled.tabs.size(), read.tabs.size());
  for (std::size_t i = 0; i < read.tabs.size(); ++i) {
    EXPECT_FALSE(read.tabs[i].isNull()) << "tab " << i;
    EXPECT_TRUE(compiled.tabs[i] == read.tabs[i]) << "tab " << i << " is drawn otherwise";
  }
}

}  // namespace
}  // namespace trellwick

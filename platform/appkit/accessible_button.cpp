/*
 * Supplies Qt with a description of push buttons for accessibility tools. Once the factory is
 * installed, Qt calls it when a widget's description is first wanted, and a null answer leaves the
 * widget to Qt's other factories. The description keeps no copy of the button's state: each query
 * reads the live button, so a changed title or default flag shows in the next answer.
 */
#include "platform/appkit/accessible_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QPushButton>

namespace trellwick {
namespace {

// A button's title as it reads: '&' marks a mnemonic and "&&" is an '&'.
QString withoutMnemonicMark(const QString& title) {
  QString plain;
  plain.reserve(title.size());
  for (qsizetype i = 0; i < title.size(); ++i) {
    // Skipping the mark and adding whatever follows serves both cases: "Save && &Quit" gives "Save
    // & Quit". A lone '&' at the end has nothing to mark and is dropped.
    if (title[i] == QLatin1Char('&') && i + 1 < title.size())
      ++i;
    else if (title[i] == QLatin1Char('&'))
      continue;
    plain += title[i];
  }
  return plain;
}

class AccessiblePushButton : public QAccessibleWidget {
 public:
  explicit AccessiblePushButton(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: {
        const QString name = button()->accessibleName();
        return name.isEmpty() ? withoutMnemonicMark(button()->text()) : name;
      }
      case QAccessible::Accelerator:
        return {};  // the keys are Press's
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    QPushButton* shown = button();
    state.pressed = shown->isDown();
    state.checkable = shown->isCheckable();
    state.checked = shown->isChecked();
    state.defaultButton = shown->isDefault();
    return state;
  }

  QStringList actionNames() const override {
    QStringList names;
    // Only one of the two names is offered, by whether the button is checkable; a disabled button
    // offers neither, but keeps the base class's actions.
    if (button()->isEnabled()) names << (button()->isCheckable() ? toggleAction() : pressAction());
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (name == pressAction() || name == toggleAction()) {
      // The click comes from a timer a moment later, so this call returns before the button's
      // handler runs, even one that opens a modal alert.
      if (button()->isEnabled()) button()->animateClick();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name != pressAction() && name != toggleAction()) return QAccessibleWidget::keyBindingsForAction(name);
    QStringList keys;
    if (const QKeySequence mnemonic = QKeySequence::mnemonic(button()->text()); !mnemonic.isEmpty())
      keys << mnemonic.toString(QKeySequence::NativeText);
    if (button()->isDefault()) keys << QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText);
    return keys;
  }

 private:
  // The cast holds because the constructor accepts only a QPushButton.
  QPushButton* button() const { return static_cast<QPushButton*>(object()); }
};

QAccessibleInterface* accessiblePushButton(const QString& className, QObject* object) {
  // Qt asks again with each base class's name, so subclasses of QPushButton get here too unless a
  // factory answers for their own name first.
  auto* button = className == QLatin1String("QPushButton") ? qobject_cast<QPushButton*>(object) : nullptr;
  if (!button || button->menu()) return nullptr;  // a button with a menu keeps Qt's Show Menu action
  return new AccessiblePushButton(button);
}

}  // namespace

void useAccessibleButtons() {
  // The static's initializer runs once, so repeated calls do not install the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(accessiblePushButton);
    return true;
  }();
  (void)installed;
}

}  // namespace trellwick

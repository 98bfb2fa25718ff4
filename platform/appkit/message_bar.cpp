#include "platform/appkit/message_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <cstddef>

#include "platform/appkit/button.h"
#include "platform/appkit/text_conversion.h"

namespace trellwick {
namespace {

// How much of the tint the frame's fill takes over the window's own colour.
constexpr double kFillShare = 0.2;

QColor mixed(const QColor& base, const QColor& tint, double share) {
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - share) + tint.redF() * share),
                          static_cast<float>(base.greenF() * (1 - share) + tint.greenF() * share),
                          static_cast<float>(base.blueF() * (1 - share) + tint.blueF() * share));
}

// A bar is an alert to accessibility tools (a note as much as a warning: either asks for the user's
// attention without taking the keyboard), named by its text. Qt's bridge to the desktop's
// accessibility bus gives this role the desktop's "alert" role (Qt's Notification role has no
// counterpart there in Qt 6.4), and passes on the bar's showing, which screen readers speak for an
// alert; the Alert event the bar sends as well is for the bridges that take it.
class AccessibleMessageBar : public QAccessibleWidget {
 public:
  explicit AccessibleMessageBar(QWidget* bar) : QAccessibleWidget(bar, QAccessible::AlertMessage) {}
};

QAccessibleInterface* accessibleMessageBar(const QString& className, QObject* object) {
  // MessageBar has no meta-object of its own: Qt asks for it by its base's name.
  if (className == QLatin1String("QFrame") && dynamic_cast<MessageBar*>(object))
    return new AccessibleMessageBar(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

MessageBar::MessageBar(const MessageBarContent& content, WindowController* windowController)
    : content_(content) {
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleMessageBar);
    return true;
  }();
  (void)accessible;
  setObjectName(QStringLiteral("messageBar"));
  setAccessibleName(toQString(content.text));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * 2 / 3;
  layout->setContentsMargins(margin, margin, margin, margin);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("messageBarIcon"));
  icon->setAccessibleName(content.style == MessageBarStyle::kWarning ? QStringLiteral("Warning")
                                                                     : QStringLiteral("Note"));
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize) * 3 / 2;
  icon->setPixmap(style()
                      ->standardIcon(content.style == MessageBarStyle::kWarning
                                         ? QStyle::SP_MessageBoxWarning
                                         : QStyle::SP_MessageBoxInformation)
                      .pixmap(iconSize, iconSize));
  layout->addWidget(icon, 0, Qt::AlignVCenter);

  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("messageBarText"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(toQString(content.text));
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(label, 1);

  for (std::size_t i = 0; i < content.buttons.size(); ++i) {
    auto* button = new QPushButton(toQString(content.buttons[i].title), this);
    button->setObjectName(QStringLiteral("messageBarButton"));
    button->setProperty("action", QString::fromStdString(content.buttons[i].action));
    // Return presses the button that has the keyboard focus, as in a dialog.
    button->setAutoDefault(true);
    button->setDefault(static_cast<int>(i) == content.defaultButton);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.push_back(std::make_unique<Button>(button, windowController));
  }
}

MessageBar::~MessageBar() = default;

QPushButton* MessageBar::defaultButton() const {
  const int index = content_.defaultButton;
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return static_cast<QPushButton*>(buttons_[static_cast<std::size_t>(index)]->widget());
}

QColor MessageBar::tint() const {
  // Orange for a warning, the selection's colour of the desktop's palette for a note.
  return content_.style == MessageBarStyle::kWarning ? QColor(0xf6, 0x74, 0x00)
                                                     : palette().color(QPalette::Highlight);
}

void MessageBar::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // Told once, when the user first can see it: a bar that comes before its window shows is told
  // with the window, and one shown again after the window was hidden is not news.
  if (announced_) return;
  announced_ = true;
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void MessageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tinted = tint();
  painter.setPen(QPen(tinted, 1));
  painter.setBrush(mixed(palette().color(QPalette::Window), tinted, kFillShare));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

}  // namespace trellwick

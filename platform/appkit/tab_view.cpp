#include "platform/appkit/tab_view.h"

#include <QTabWidget>

namespace trellwick {

TabView::TabView(QTabWidget* tabWidget, WindowController* windowController)
    : Control(tabWidget, windowController) {
  QObject::connect(tabWidget, &QTabWidget::currentChanged, context(), [this](int index) {
    if (delegate_ && index >= 0) delegate_->tabViewDidSelectTabViewItem(*this, index);
  });
}

QTabWidget* TabView::tabWidget() const { return static_cast<QTabWidget*>(widget()); }

}  // namespace trellwick

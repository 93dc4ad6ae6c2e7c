#include "ui/shared/widgets/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace ferrowyn::ui {
namespace {

class ScrollAreaAccessible final : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area)
      : QAccessibleWidget(area, QAccessible::Client) {}

  bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }

  int childCount() const override { return static_cast<int>(parts().size()); }

  QAccessibleInterface* child(int index) const override {
    const QWidgetList list = parts();
    if (index < 0 || index >= list.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr || child->object() == nullptr) return -1;
    return static_cast<int>(parts().indexOf(qobject_cast<QWidget*>(child->object())));
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (!area()->isVisible()) return nullptr;
    for (QWidget* part : parts()) {
      if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y)) {
        return QAccessible::queryAccessibleInterface(part);
      }
    }
    return nullptr;
  }

 private:
  QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(object()); }

  // What assistive technology sees of the area: its viewport, the container of each scroll bar
  // that shows, and a corner widget that shows.
  QWidgetList parts() const {
    QWidgetList list;
    const QAbstractScrollArea* scrollArea = area();
    if (QWidget* viewport = scrollArea->viewport()) list.append(viewport);
    const auto addBar = [&list](const QScrollBar* bar, QLatin1StringView container) {
      if (bar == nullptr || !bar->isVisible()) return;
      QWidget* parent = bar->parentWidget();
      if (parent != nullptr && parent->objectName() == container) list.append(parent);
    };
    addBar(scrollArea->horizontalScrollBar(), QLatin1StringView("qt_scrollarea_hcontainer"));
    addBar(scrollArea->verticalScrollBar(), QLatin1StringView("qt_scrollarea_vcontainer"));
    QWidget* corner = scrollArea->cornerWidget();
    if (corner != nullptr && corner->isVisible()) list.append(corner);
    return list;
  }
};

QAccessibleInterface* scrollAreaAccessible(const QString& className, QObject* object) {
  // Only where Qt would give a plain scroll area's interface: an item view or a text edit meets
  // its own class name first and keeps Qt's.
  if (className != QLatin1StringView("QScrollArea") &&
      className != QLatin1StringView("QAbstractScrollArea")) {
    return nullptr;
  }
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  return area != nullptr ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void installScrollAreaAccessibility() {
  // Factories installed later are asked first, so this one comes before Qt's widget factory.
  static const bool installed = [] {
    QAccessible::installFactory(scrollAreaAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace ferrowyn::ui

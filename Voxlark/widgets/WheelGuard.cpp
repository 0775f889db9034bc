#include "widgets/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace lark::WheelGuard {

namespace {

bool changesValueOnWheel(const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    // A scroll bar's wheel is the scrolling itself.
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

bool canScroll(const QScrollBar *bar)
{
    return bar && bar->isVisible() && bar->maximum() > bar->minimum();
}

// The nearest page around `widget` that has somewhere to scroll.
QAbstractScrollArea *scrollingPage(const QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(up);
        if (area && (canScroll(area->verticalScrollBar()) || canScroll(area->horizontalScrollBar())))
            return area;
        // A popup or dialog over a page is not part of it.
        if (up->isWindow())
            return nullptr;
    }
    return nullptr;
}

class Filter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (!passesToPage(control))
            return false;
        QWidget *viewport = scrollingPage(control)->viewport();
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                              wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                              wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &forwarded);
        return true;
    }
};

QPointer<Filter> &theFilter()
{
    static QPointer<Filter> filter;
    return filter;
}

} // namespace

bool passesToPage(const QWidget *control)
{
    return control && changesValueOnWheel(control) && !control->hasFocus() && scrollingPage(control);
}

void install()
{
    if (theFilter() || !qApp)
        return;
    theFilter() = new Filter(qApp);
    qApp->installEventFilter(theFilter());
}

bool installed()
{
    return !theFilter().isNull();
}

} // namespace lark::WheelGuard

#include "widgets/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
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

// Whether the learner put the focus on a widget by hand: a click, Tab or
// Backtab, or a mnemonic. Focus that arrives any other way (a page shown
// hands its first control the focus, a turn of the wheel over a wheel-focus
// control takes it) is no choice to work that control. Kept on the widget, so
// that the focus coming back to it (its window raised again, a combo box's
// list closed) keeps what the learner had chosen.
const char *const chosenProperty = "_lark_wheelChosen";

void setChosen(QWidget *widget, bool chosen)
{
    if (widget && widget->property(chosenProperty).toBool() != chosen)
        widget->setProperty(chosenProperty, chosen);
}

// A mouse focus waiting for the event that gave it: Qt hands a wheel-focus
// control the focus, as a mouse focus, before the wheel event itself reaches
// it, just as it does before a press. Only a press makes it a click.
QPointer<QWidget> &mouseFocus()
{
    static QPointer<QWidget> widget;
    return widget;
}

void noteFocusIn(QWidget *widget, Qt::FocusReason reason)
{
    mouseFocus() = nullptr;
    switch (reason) {
    case Qt::MouseFocusReason:
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            setChosen(widget, true);
        } else {
            // The press or the wheel event follows within the same delivery.
            setChosen(widget, false);
            mouseFocus() = widget;
            QTimer::singleShot(0, widget, [] { mouseFocus() = nullptr; });
        }
        break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: setChosen(widget, true); break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: break;
    default: setChosen(widget, false); break;
    }
}

void noteFocusOut(QWidget *widget, Qt::FocusReason reason)
{
    // Leaving for another window or a popup (a combo box hands its list the
    // focus) is no leaving of the control.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || QApplication::activePopupWidget())
        return;
    const QWidget *next = QApplication::focusWidget();
    if (next && next->window()->windowType() == Qt::Popup)
        return;
    setChosen(widget, false);
}

void notePress(QWidget *widget)
{
    if (mouseFocus()) {
        setChosen(mouseFocus(), true);
        mouseFocus() = nullptr;
        return;
    }
    // A click on the control that already had the focus (given by the page).
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == widget || focus->isAncestorOf(widget)))
        setChosen(focus, true);
}

class Filter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn: noteFocusIn(widget, static_cast<QFocusEvent *>(event)->reason()); return false;
        case QEvent::FocusOut: noteFocusOut(widget, static_cast<QFocusEvent *>(event)->reason()); return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: notePress(widget); return false;
        default: break;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        mouseFocus() = nullptr;
        QWidget *control = widget;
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

bool workedByLearner(const QWidget *control)
{
    // A spin box's focus sits on its line edit (its focus proxy).
    const QWidget *focus = QApplication::focusWidget();
    return focus && control->hasFocus() && focus->property(chosenProperty).toBool();
}

bool passesToPage(const QWidget *control)
{
    return control && changesValueOnWheel(control) && !workedByLearner(control) && scrollingPage(control);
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

#include "support/ui/ClippedText.h"

#include "widgets/StyledRunsView.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lark::test {

namespace {

// Rounding in the layouts moves sizes by a pixel here and there.
constexpr int kSlack = 1;

const QChar kEllipsis(0x2026);

QString describe(const QWidget *w, const QWidget *root)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QString name = p->objectName();
        path.prepend(name.isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : name);
        if (p == root)
            break;
    }
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" [") + path.join(QLatin1Char('/'))
         + QStringLiteral("]");
}

QString sample(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.simplified();
    return QStringLiteral("\"") + (text.size() > 24 ? text.left(24) + kEllipsis : text) + QStringLiteral("\"");
}

// The text a widget shows, or a null string when it is not a text widget
// this check knows.
QString shownText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (!label->pixmap().isNull() || !label->picture().isNull() || label->movie())
            return QString();
        return label->text();
    }
    if (const auto *view = qobject_cast<const StyledRunsView *>(w))
        return view->plainText();
    if (const auto *edit = qobject_cast<const QTextEdit *>(w))
        return edit->toPlainText();
    return QString();
}

bool wraps(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->wordWrap();
    if (const auto *view = qobject_cast<const StyledRunsView *>(w))
        return view->wordWrap();
    return w->hasHeightForWidth();
}

// A widget whose content scrolls: what sticks out of it is meant to.
bool scrolls(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return parent && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())
        && static_cast<const QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent;
}

void checkSize(const QWidget *w, const QWidget *root, const QString &text, QStringList &out)
{
    const QSize size = w->size();
    // A text edit with its own scroll bar shows all of its text by scrolling.
    if (const auto *edit = qobject_cast<const QTextEdit *>(w);
        edit && edit->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !edit->hasHeightForWidth())
        return;
    if (wraps(w)) {
        const auto *label = qobject_cast<const QLabel *>(w);
        const bool plain = label
                        && (label->textFormat() == Qt::PlainText
                            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text)));
        if (plain) {
            const WidestLine widest = widestLine(label);
            if (widest.line > widest.room + kSlack)
                out << describe(w, root) + QStringLiteral(" ") + sample(text)
                           + QStringLiteral(": a line runs past the right edge: %1 px of room, the line is %2")
                                 .arg(widest.room)
                                 .arg(widest.line);
        }
        const int needed = w->hasHeightForWidth() ? w->heightForWidth(size.width()) : w->sizeHint().height();
        if (needed > size.height() + kSlack)
            out << describe(w, root) + QStringLiteral(" ") + sample(text)
                       + QStringLiteral(": %1 px high at width %2, its text needs %3")
                             .arg(size.height())
                             .arg(size.width())
                             .arg(needed);
        return;
    }
    // A label's own measure of the text it shows now: a label that elides
    // may hint at the width of its whole text, and shows a shorter one.
    const auto *label = qobject_cast<const QLabel *>(w);
    const QSize hint = label ? label->QLabel::sizeHint() : w->sizeHint();
    if (hint.height() > size.height() + kSlack)
        out << describe(w, root) + QStringLiteral(" ") + sample(text)
                   + QStringLiteral(": %1 px high, its line needs %2").arg(size.height()).arg(hint.height());
    if (hint.width() > size.width() + kSlack && !text.trimmed().endsWith(kEllipsis))
        out << describe(w, root) + QStringLiteral(" ") + sample(text)
                   + QStringLiteral(": cut mid-line without \"…\": %1 px wide, its line needs %2")
                         .arg(size.width())
                         .arg(hint.width());
}

// Whether the widget's rectangle lies inside every widget around it, up to
// the root or to a scrolling area.
void checkInside(const QWidget *w, const QWidget *root, const QString &text, QStringList &out)
{
    QRect rect(QPoint(0, 0), w->size());
    const QWidget *child = w;
    while (child != root && !scrolls(child)) {
        const QWidget *parent = child->parentWidget();
        if (!parent || child->isWindow())
            break;
        rect.translate(child->pos());
        const QRect bounds(QPoint(0, 0), parent->size());
        if (!bounds.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(rect)) {
            out << describe(w, root) + QStringLiteral(" ") + sample(text)
                       + QStringLiteral(": cut off by %1 (%2 px wide, %3 px high; the text spans x %4..%5, y %6..%7)")
                             .arg(describe(parent, root))
                             .arg(bounds.width())
                             .arg(bounds.height())
                             .arg(rect.left())
                             .arg(rect.right() + 1)
                             .arg(rect.top())
                             .arg(rect.bottom() + 1);
            return;
        }
        child = parent;
    }
}

} // namespace

WidestLine widestLine(const QLabel *label)
{
    // As the label wraps: at word boundaries only, in the room its margins
    // and indent leave.
    const QRect room = label->contentsRect();
    const int indent = label->indent() > 0 ? label->indent() : 0;
    WidestLine out;
    out.room = room.width() - 2 * label->margin() - indent;
    // Line feeds end lines, as where the label draws its text.
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(out.room);
        out.line = std::max(out.line, int(std::ceil(line.naturalTextWidth())));
    }
    layout.endLayout();
    return out;
}

QStringList clippedText(const QWidget *root)
{
    QStringList out;
    QList<const QWidget *> widgets{root};
    for (const QWidget *w : root->findChildren<QWidget *>())
        widgets.append(w);
    for (const QWidget *w : std::as_const(widgets)) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        if (w->isWindow() && w != root)
            continue;
        const QString text = shownText(w);
        if (text.trimmed().isEmpty())
            continue;
        checkSize(w, root, text, out);
        checkInside(w, root, text, out);
    }
    return out;
}

} // namespace lark::test

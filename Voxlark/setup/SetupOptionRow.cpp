/*
 * Builds a clickable row that looks like a radio choice but leaves the choosing to its owner. A
 * click emits the button's own signal and changes no mark; setSelected and setInstalled do that,
 * and nothing here unselects the other rows. The labels and their layout draw the content, while
 * paintEvent adds only the tint behind them. Size questions go to the layout, so a wrapping detail
 * line makes the row taller.
 */
#include "setup/SetupOptionRow.h"

#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace lark {

namespace {

// A single-line title that gives way to the detail column's width and ends
// in "…" when it is too long (the full name stays in the tooltip).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString &text) : m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setPlainToolTip(this, text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setText(text);
    }
    QSize sizeHint() const override
    {
        // Measured from the full text, not the shown one; otherwise a shortened title would ask
        // for less room and never grow back. A text 100 pixels wide asks for 102.
        return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()};
    }
    // A minimum width of 0 lets the layout squeeze the title below its full length.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const bool fits = fontMetrics().horizontalAdvance(m_full) <= width();
        // The cut is made in the middle, so the start and the end of a file name both stay
        // readable. It always starts from m_full, so widening the row restores the text.
        setText(fits ? m_full : fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

} // namespace

SetupOptionRow::SetupOptionRow(const QString &title, const QString &detail, QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(10);
    m_mark = new QLabel;
    m_mark->setFixedSize(18, 18);
    row->addWidget(m_mark, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *name = new ElidedLabel(title);
    name->setObjectName(QStringLiteral("optionTitle"));
    name->setFont(larkBody());
    line->addWidget(name);
    m_installed = new InkLabel(QStringLiteral("已安装"), larkMeta(), Ink{Tone::secondary});
    m_installed->setObjectName(QStringLiteral("installedMark"));
    // Hidden explicitly, because a layout shows the widgets added to it unless they were hidden by
    // a call.
    m_installed->hide();
    line->addWidget(m_installed);
    line->addStretch(1);
    column->addLayout(line);
    auto *detailLabel = new InkLabel(detail, larkMeta(), Ink{Tone::secondary});
    detailLabel->setWordWrap(true);
    column->addWidget(detailLabel);
    // Joining the row's layout makes the column's labels children of this widget, so it has to
    // happen before the loop below looks for children.
    row->addLayout(column, 1);

    // The labels never take the click from the row.
    for (QWidget *w : findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyMark();
}

void SetupOptionRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    applyMark();
}

void SetupOptionRow::setInstalled(bool installed)
{
    m_installed->setVisible(installed);
}

bool SetupOptionRow::isInstalled() const
{
    // isVisible() would be false for as long as the row itself is off screen; isHidden() tells
    // only what setInstalled last asked for.
    return !m_installed->isHidden();
}

QSize SetupOptionRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize SetupOptionRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

int SetupOptionRow::heightForWidth(int width) const
{
    // The detail line wraps, so a narrower row needs more height; the layout works out how much.
    return layout()->totalHeightForWidth(width);
}

void SetupOptionRow::applyMark()
{
    const QString symbol = m_selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle");
    // The colour becomes part of the pixmap, which is why changeEvent has to call this again for a
    // new palette.
    const QColor color = m_selected ? ScorePalette::accent.in(palette()) : Theme::color(Tone::secondary, palette());
    m_mark->setPixmap(Icons::pixmap(symbol, 18, color, devicePixelRatioF()));
    update();
}

void SetupOptionRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyMark();
}

void SetupOptionRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void SetupOptionRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void SetupOptionRow::paintEvent(QPaintEvent *)
{
    // Plain: only a faint tint under the pointer or with keyboard focus.
    if (!m_hovering && !hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = ScorePalette::accent.in(palette());
    // Focus outranks hover: a row with both gets the stronger 0.12 tint.
    tint.setAlphaF(hasFocus() ? 0.12f : 0.07f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, tint);
}

} // namespace lark

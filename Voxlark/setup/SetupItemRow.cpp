/*
 * Shows one download item and keeps a copy of it to compare with the next update. The constructor
 * and show both go through fill, which sets the texts, the bar and the visibility of each part
 * from the item's state. The mark is a pixmap with its colour baked in, so applyMark redraws it
 * when the state changes and also when the palette does.
 */
#include "setup/SetupItemRow.h"

#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace lark {

using Kind = SetupRunner::State::Kind;

SetupItemRow::SetupItemRow(const SetupRunner::Item &item, QWidget *parent) : QWidget(parent), m_item(item)
{
    setObjectName(QStringLiteral("setupItem"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("itemTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(larkBody());
    line->addWidget(m_title, 1);
    m_detail = new InkLabel(QString(), larkMeta(), Ink{Tone::secondary});
    m_detail->setObjectName(QStringLiteral("itemDetail"));
    line->addWidget(m_detail);
    m_mark = new QLabel;
    m_mark->setObjectName(QStringLiteral("itemMark"));
    m_mark->setFixedSize(18, 18);
    line->addWidget(m_mark);
    column->addLayout(line);

    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("itemBar"));
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);

    m_note = new InkLabel(QString(), larkMeta(), Ink{Tone::secondary});
    m_note->setObjectName(QStringLiteral("itemNote"));
    column->addWidget(m_note);
    m_message = new InkLabel(QString(), larkMeta(), ScorePalette::record.ink());
    m_message->setObjectName(QStringLiteral("itemMessage"));
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    // m_item already equals `item` here, so a plain comparison would find no change; `true` forces
    // the first mark, which a row created as done or failed needs.
    fill(item, true);
}

// This overload hides QWidget::show() for callers that hold a SetupItemRow; they would have to
// name the base class to reach it.
void SetupItemRow::show(const SetupRunner::Item &item)
{
    fill(item, false);
}

void SetupItemRow::fill(const SetupRunner::Item &item, bool first)
{
    // Has to be worked out before m_item is overwritten below.
    const bool stateChanged = first || item.state != m_item.state;
    // Texts and bar value are set only when they differ, which spares needless layout and painting
    // during frequent progress updates.
    if (m_title->text() != item.title)
        m_title->setText(item.title);
    if (m_detail->text() != item.detail)
        m_detail->setText(item.detail);
    const Kind kind = item.state.kind;
    const bool active = kind == Kind::pending || kind == Kind::running;
    m_detail->setVisible(active);
    m_mark->setVisible(!active);
    m_bar->setVisible(active);
    // Progress is clamped before scaling: 0.4567 gives 457 of 1000 steps, and 1.2 gives 1000. In
    // every state but running the value is 0, so a waiting item shows an empty bar.
    const int value = kind == Kind::running ? int(std::lround(std::clamp(item.progress, 0.0, 1.0) * barSteps)) : 0;
    if (m_bar->value() != value)
        m_bar->setValue(value);
    const QString note = item.note.value_or(QString());
    if (m_note->text() != note)
        m_note->setText(note);
    m_note->setVisible(item.note.has_value());
    if (m_message->text() != item.state.message)
        m_message->setText(item.state.message);
    // The text is kept up to date in every state but seen only after a failure.
    m_message->setVisible(kind == Kind::failed);
    // Must come before applyMark, which reads the state from m_item.
    m_item = item;
    if (stateChanged)
        applyMark();
}

void SetupItemRow::applyMark()
{
    if (m_item.state.kind == Kind::done)
        m_mark->setPixmap(Icons::pixmap(QStringLiteral("checkmark.circle.fill"), 18,
                                        ScorePalette::excellent.in(palette()), devicePixelRatioF()));
    else if (m_item.state.kind == Kind::failed)
        m_mark->setPixmap(Icons::pixmap(QStringLiteral("xmark.circle.fill"), 18, ScorePalette::record.in(palette()),
                                        devicePixelRatioF()));
    else
        m_mark->clear();
}

void SetupItemRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyMark();
}

} // namespace lark

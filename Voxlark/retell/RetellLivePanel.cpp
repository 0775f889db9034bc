/*
 * Shows the session's live text as it grows, in a scroll view that stays at the bottom as long as
 * the bar was left there. The constructor puts a transcript and a placeholder in one column, and
 * refresh() shows one of the two, depending on whether the text is empty. New text arrives through
 * the observer on LiveText, its new height comes back as a range change of the scroll bar, and the
 * two scroll bar handlers share m_atBottom to decide whether to follow.
 */
#include "retell/RetellLivePanel.h"

#include "retell/RetellLabels.h"
#include "sessions/RetellSession.h"
#include "widgets/HighlightLegend.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/StyledRunsView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lark {

RetellLivePanel::RetellLivePanel(std::shared_ptr<RetellSession> session, double fontSize, int width, bool centered,
                                 QWidget *parent)
    : QWidget(parent), m_session(std::move(session))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!centered) {
        auto *header = new QHBoxLayout;
        header->addWidget(new InkLabel(QStringLiteral("实时转写"), larkHeading(), {}, this));
        header->addStretch(1);
        column->addLayout(header);
    }
    // The text keeps to its width at the leading edge of the whole panel;
    // the scroll view spans the panel, so its bar sits at the panel's edge.
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(centered ? 24 : 0, 0, centered ? 24 : 0, 0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *texts = new QWidget(content);
    texts->setObjectName(QStringLiteral("retellLiveText"));
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    m_transcript = new HighlightedTranscript(QString(), fontSize, 10, FontDesign::serif, texts);
    m_transcript->setObjectName(QStringLiteral("retellLiveTranscript"));
    // Spaced like the transcript that replaces it, so the first words do not
    // make the lines jump.
    m_placeholder = new StyledRunsView(texts);
    m_placeholder->setObjectName(QStringLiteral("retellLivePlaceholder"));
    m_placeholder->setFont(Theme::serifFont(fontSize));
    m_placeholder->setLineSpacing(10);
    m_placeholder->setWordWrap(true);
    m_placeholder->setSelectable(false);
    m_placeholder->setStyledRuns(
        {StyledRun{QStringLiteral("（开始说话，这里会实时显示识别结果）"), Ink{Tone::secondary}, {}}});
    textColumn->addWidget(m_transcript);
    textColumn->addWidget(m_placeholder);
    // A width of 0 or less leaves the text without a cap.
    if (width > 0)
        texts->setMaximumWidth(width);
    // The text gets nearly the whole row until it reaches its maximum; the rest goes to the
    // trailing stretch. Capped at 760 in a row of 1000, it leaves 240 free.
    row->addWidget(texts, 1000);
    row->addStretch(1);
    inner->addLayout(row);
    inner->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("retellLiveScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    makeTransparent(m_scroll);
    column->addWidget(m_scroll, 1);
    column->addWidget(new HighlightLegend(this), 0, Qt::AlignHCenter);

    // Follow the newest text after each relayout, unless the learner had
    // scrolled away from the bottom.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Within 4 of the maximum counts as the bottom: at a maximum of 500, 496 still follows and 495
    // does not. A growing range does not move the value, so in the next handler the flag still
    // tells where the bar stood before the text grew.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atBottom = value >= bar->maximum() - 4; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_atBottom)
            bar->setValue(max);
    });
    observe(m_session.get(), this, [this](RetellSession::Field field) {
        if (field == RetellSession::Field::LiveText)
            refresh();
    });
    // Both widgets start out unhidden, so the first choice between them is made here, before any
    // change arrives.
    refresh();
}

void RetellLivePanel::refresh()
{
    const QString &text = m_session->liveText();
    m_transcript->setText(text);
    m_transcript->setVisible(!text.isEmpty());
    m_placeholder->setVisible(text.isEmpty());
}

} // namespace lark

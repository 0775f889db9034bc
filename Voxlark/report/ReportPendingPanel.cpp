/*
 * Shows a growing text cheaply while it streams in. setDraft stores the newest draft and starts a
 * single-shot timer; render, run by that timer, by flush or by the constructor, compares the
 * visible part with what is on screen and appends or replaces text. fitDraftHeight then sizes the
 * view and scrolls it to the end, and runs again on each resize. m_draft is the latest input and
 * m_shown the text now in the view, so the two may differ until the next render.
 */
#include "report/ReportPendingPanel.h"

#include "widgets/BusySpinner.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace lark {

namespace {

// The draft view: read-only plain text in the secondary colour, without a
// frame or a background of its own, resolving its colour from the card.
class DraftView : public QTextEdit {
public:
    explicit DraftView(QWidget *parent) : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("draft"));
        setReadOnly(true);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The vertical policy is Fixed because fitDraftHeight sets the height from the laid-out
        // text.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(Theme::monoFont(12));
        // Selectable, but not an editor: no blinking caret.
        setCursorWidth(0);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        recolour();
    }

protected:
    // The colour is worked out from the parent's palette, so it is refreshed on a palette change
    // and also when the parent changes. setPalette in recolour sends a PaletteChange back to this
    // handler, and m_recolouring stops that from looping.
    void changeEvent(QEvent *event) override
    {
        QTextEdit::changeEvent(event);
        if (!m_recolouring && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            recolour();
    }

private:
    void recolour()
    {
        const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
        const QColor colour = Theme::color(Tone::secondary, base);
        // Leaving early when both colours already match avoids a needless palette change and the
        // repaint it brings.
        if (palette().color(QPalette::Text) == colour && palette().color(QPalette::Base) == Qt::transparent)
            return;
        m_recolouring = true;
        QPalette p = palette();
        p.setColor(QPalette::Text, colour);
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        m_recolouring = false;
    }

    bool m_recolouring = false;
};

// The part of a draft the panel shows: all of it, or "…" and its newest
// characters, never starting inside a surrogate pair.
QString visibleDraft(const QString &draft)
{
    // Sizes count UTF-16 units. A draft of 20,005 units loses its first 5 and gets "…" in front,
    // 20,001 units in all; if the cut falls inside a surrogate pair, the stray low half goes too,
    // leaving 20,000.
    if (draft.size() <= ReportPendingPanel::maxShownDraft)
        return draft;
    QStringView tail = QStringView(draft).right(ReportPendingPanel::maxShownDraft);
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail = tail.sliced(1);
    return QStringLiteral("…") + tail.toString();
}

} // namespace

QString ReportPendingPanel::statusText(const QString &draft)
{
    return draft.isEmpty() ? QStringLiteral("正在等待 LLM 返回…") : QStringLiteral("LLM 正在生成，完成后会整理成报告…");
}

// The draft goes straight into m_draft and the render() at the end shows it at once, without the
// timer. That call needs m_status and m_text, so it has to stay after both are created.
ReportPendingPanel::ReportPendingPanel(const QString &draft, QWidget *parent)
    : PanelCard(10, true, parent), m_draft(draft)
{
    setObjectName(QStringLiteral("reportPendingPanel"));
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *heading = InkLabel::paragraph(QStringLiteral("分析报告"), larkHeading(), Ink{}, header);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(false);
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_spinner = new BusySpinner(14, header);
    m_status = InkLabel::paragraph(statusText(QString()), larkMeta(), Ink{Tone::secondary}, header);
    m_status->setObjectName(QStringLiteral("status"));
    row->addWidget(heading, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    stack()->addWidget(header);

    m_text = new DraftView(this);
    m_text->setVisible(false);
    stack()->addWidget(m_text);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(refreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &ReportPendingPanel::render);
    render();
}

QString ReportPendingPanel::shownDraft() const
{
    return m_shown;
}

void ReportPendingPanel::setDraft(const QString &draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    // A burst of parts waits for the one refresh already scheduled.
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ReportPendingPanel::flush()
{
    // Stopping the timer drops the pending refresh, as render() is about to do its work.
    m_refresh.stop();
    render();
}

void ReportPendingPanel::render()
{
    const QString visible = visibleDraft(m_draft);
    // The counter lets the first call through even when both texts are empty, so the status and
    // the hidden view are set up once.
    if (visible == m_shown && m_renders > 0)
        return;
    ++m_renders;
    const bool wasEmpty = m_shown.isEmpty();
    // Going from "ab" to "abcd" inserts just "cd". Once a draft passes the limit its front moves
    // with every addition, the prefix test fails and the whole text is set again.
    if (!m_shown.isEmpty() && visible.startsWith(m_shown)) {
        // The usual case while streaming: only the new tail is laid out.
        QTextCursor cursor(m_text->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(visible.mid(m_shown.size()));
    } else {
        m_text->setPlainText(visible);
    }
    m_shown = visible;
    // The status and the view's visibility depend only on whether there is text, so they are
    // touched on the first render and when that changes. wasEmpty has to be read before m_shown is
    // overwritten.
    if (wasEmpty != m_shown.isEmpty() || m_renders == 1) {
        m_status->setText(statusText(m_shown));
        m_text->setVisible(!m_shown.isEmpty());
    }
    fitDraftHeight();
}

void ReportPendingPanel::resizeEvent(QResizeEvent *event)
{
    PanelCard::resizeEvent(event);
    fitDraftHeight();
}

void ReportPendingPanel::fitDraftHeight()
{
    if (m_shown.isEmpty())
        return;
    // The draft spans the card's content width; before the first layout the
    // card's own width is the best guess, and the resize that follows fits
    // the height again.
    const QScrollBar *scroll = m_text->verticalScrollBar();
    // The scroll bar takes room from the text, so its width comes off while it is visible. The
    // floor of 120 px keeps a card that has no real width yet from wrapping the draft into a very
    // tall column.
    const int content = this->width() - 2 * padding - (scroll->isVisible() ? scroll->width() : 0);
    const int width = std::max(120, content);
    m_text->document()->setTextWidth(width);
    const int needed = int(std::ceil(m_text->document()->size().height()));
    // Text needing 100 px gets 100 plus the frame; text needing 500 px stops at 240 and scrolls.
    const int height = std::min(maxDraftHeight, needed + 2 * m_text->frameWidth());
    // Setting the height only when it differs keeps a resize from triggering another layout pass
    // without end.
    if (m_text->height() != height || m_text->minimumHeight() != height)
        m_text->setFixedHeight(height);
    QScrollBar *bar = m_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace lark

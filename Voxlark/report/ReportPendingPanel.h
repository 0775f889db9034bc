#pragma once
// Stands in for an analysis report while the model writes it: a heading with
// a spinner and a status line, and, once the first part arrives, the reply
// received so far in a small monospaced font.
//
// The host passes each new draft as it streams in. Drafts arrive token by
// token, so the panel shows the newest one at most every 30 ms: a burst of
// parts is drawn once, text that extends the shown draft is appended rather
// than laid out anew, and the panel's height changes only when the text
// needs more lines.
#include "widgets/PanelCard.h"

#include <QTimer>

class QTextEdit;

namespace lark {

class BusySpinner;
class InkLabel;

class ReportPendingPanel : public PanelCard {
    Q_OBJECT
public:
    static constexpr int refreshMs = 30;
    // The draft grows up to this height, then scrolls with its newest line
    // in view.
    static constexpr int maxDraftHeight = 240;
    // Only the newest this many characters of a draft are shown (after
    // "…"): a real report is a few thousand, and laying out a megabyte of
    // one endless line at every refresh would stall the window.
    static constexpr qsizetype maxShownDraft = 20'000;

    explicit ReportPendingPanel(const QString &draft = QString(), QWidget *parent = nullptr);

    void setDraft(const QString &draft);
    // The draft as passed last, and as shown now (its tail, when long).
    QString draft() const { return m_draft; }
    QString shownDraft() const;
    // Shows the latest draft now instead of at the next refresh.
    void flush();
    // How many times the shown text was changed (each a repaint).
    int renderCount() const { return m_renders; }

    static QString statusText(const QString &draft);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void fitDraftHeight();

    QString m_draft;
    QString m_shown;
    int m_renders = 0;
    QTimer m_refresh;
    InkLabel *m_status;
    BusySpinner *m_spinner;
    QTextEdit *m_text;
};

} // namespace lark

#pragma once
// The live transcript of a take: the caption with its habit words marked,
// kept scrolled to the newest text unless the learner scrolled up.
#include <QWidget>

#include <memory>

class QScrollArea;

namespace lark {

class HighlightedTranscript;
class RetellSession;
class StyledRunsView;

class RetellLivePanel : public QWidget {
    Q_OBJECT

public:
    RetellLivePanel(std::shared_ptr<RetellSession> session, double fontSize, int width, bool centered,
                    QWidget *parent = nullptr);

    HighlightedTranscript *transcript() const { return m_transcript; }
    StyledRunsView *placeholder() const { return m_placeholder; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void refresh();

    std::shared_ptr<RetellSession> m_session;
    QScrollArea *m_scroll;
    HighlightedTranscript *m_transcript;
    StyledRunsView *m_placeholder;
    bool m_atBottom = true;
};

} // namespace lark

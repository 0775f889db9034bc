#pragma once
// The reader of the read-aloud page, shown from the moment a passage is
// chosen: the sample's player, the title, the passage (neutral, coloured live
// while reading, masked while reciting, scored and clickable after the take),
// the score summary, the legend, the control bar, and the take's recording.
// Everything shown comes from the session, the configuration and the page's
// sample player; the only action of its own plays a scored character.
#include "config/CharScore.h"
#include "sessions/ReadAloudSession.h"
#include "widgets/StyledRuns.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace lark {

class AppState;
class AudioPlayback;
class ConfettiLayer;
class InkLabel;
class PassageLegend;
class PassageView;
class PlayerBar;
class ReadAloudControls;
class ReadAloudSession;
class SamplePlayer;
class ScoreSummary;
class ScoredPassage;

class ReadAloudReader : public QWidget {
    Q_OBJECT
public:
    ReadAloudReader(AppState &app, std::shared_ptr<ReadAloudSession> session, AudioPlayback &sample,
                    ConfettiLayer *confetti, QWidget *parent = nullptr);

    enum class PassageKind { scored, recite, pinyin, text };
    // Which view shows the passage now, and with what line spacing.
    PassageKind passageKind() const;
    double passageLineSpacing() const;

    // Plays a scored character from the recording (its click).
    void playCharacter(qsizetype index);

    SamplePlayer *samplePlayer() const { return m_samplePlayer; }
    PlayerBar *recordingBar() const { return m_recordingBar; }
    QWidget *sampleRow() const { return m_sampleRow; }
    QWidget *recordingRow() const { return m_recordingRow; }
    InkLabel *title() const { return m_title; }
    PassageView *passageView() const { return m_text; }
    ScoredPassage *scoredPassage() const { return m_scored; }
    ScoreSummary *summary() const { return m_summary; }
    PassageLegend *legend() const { return m_legend; }
    PassageLegend *reciteLegend() const { return m_reciteLegend; }
    ReadAloudControls *controls() const { return m_controls; }

private:
    void buildPassage(QWidget *body, QVBoxLayout *column);
    void buildRecordingRow(QVBoxLayout *layout);
    void onSession(ReadAloudSession::Field field);
    void updateAll();
    void updateSample();
    void updatePassage();
    void updateSummary();
    void updateRecording();
    void updateSpaceKeys();

    AppState &m_app;
    std::shared_ptr<ReadAloudSession> m_session;
    AudioPlayback &m_sample;
    QWidget *m_sampleRow;
    SamplePlayer *m_samplePlayer = nullptr;
    InkLabel *m_title;
    QScrollArea *m_scroll;
    QWidget *m_column;
    PassageView *m_text;
    // The runs last shown as text, the characters they were made of and
    // their form (passage kind, live).
    StyledRuns m_runs;
    QList<CharScore> m_runsOf;
    std::pair<int, bool> m_runsForm{-1, false};
    ScoredPassage *m_scored;
    ScoreSummary *m_summary;
    PassageLegend *m_legend;
    PassageLegend *m_reciteLegend;
    ReadAloudControls *m_controls;
    QWidget *m_recordingRow;
    PlayerBar *m_recordingBar;
};

} // namespace lark

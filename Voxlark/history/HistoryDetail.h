#pragma once
// One attempt in full, beside the history list: its module, title and facts,
// the "打开" and delete actions, its scores, the evaluation stored with it,
// its texts, a player for the take and, when the passage has one, a player
// for the sample reading. It reads the record folder and changes it only by
// deleting the whole record through the store.
#include "audio/MediaPlayerBackend.h"
#include "config/RecordEntry.h"
#include "history/DetailContent.h"
#include "history/RecordOpener.h"
#include "widgets/Theme.h"

#include <QDateTime>
#include <QWidget>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace lark {

class AppState;
class AudioPlayback;
class InkLabel;
class PlayerBar;
class Presenter;
class SamplePlayer;

class HistoryDetail : public QWidget {
    Q_OBJECT
public:
    // The delete confirmation goes through `presenter`, its window's.
    HistoryDetail(AppState &app, Presenter &presenter, RecordEntry entry, RecordOpener opener,
                  MediaPlayerFactory players = {}, QWidget *parent = nullptr);
    ~HistoryDetail() override;

    const RecordEntry &entry() const { return m_entry; }
    // The page reloaded: the same record, maybe with new metadata. The files
    // are read again only when the metadata changed.
    void setEntry(const RecordEntry &entry);
    const DetailContent &content() const { return m_content; }
    // Reads the record's files again and rebuilds the column.
    void load();
    // Hands the record to its module's session and switches to that page.
    void openInModule();
    // Asks for confirmation, then deletes the record.
    void requestDelete();
    std::optional<QString> message() const { return m_message; }

    AudioPlayback &playback() const { return *m_playback; }
    AudioPlayback &sample() const { return *m_sample; }
    SamplePlayer *samplePlayer() const { return m_samplePlayer; }
    PlayerBar *playerBar() const { return m_playerBar; }
    // The titles of the blocks shown, in order (for tests and accessibility).
    QStringList blockTitles() const;

signals:
    // The record was deleted; emitted once.
    void deleted();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void deleteNow();
    void rebuild();
    void refreshSamplePlayer();
    void refreshRecordPlayer();
    static void clearStrip(QWidget *strip);
    void routeSpaceKey();
    QWidget *header();
    QWidget *actions();
    QWidget *scores();
    void addEvaluation(QVBoxLayout *column);
    void addTexts(QVBoxLayout *column);
    // The word-use panel and the stored report, under the evaluation.
    void addReportPanels(QVBoxLayout *column);
    QWidget *block(const QString &title, QWidget *content);
    QWidget *plainBlock(const QString &title, const QString &text, const QFont &font = QFont());
    QWidget *points(const QString &title, const QStringList &items, Ink ink);
    QWidget *suggestion(const QString &text);

    AppState &m_app;
    Presenter &m_presenter;
    RecordEntry m_entry;
    RecordOpener m_opener;
    DetailContent m_content;
    AudioPlayback *m_playback;
    AudioPlayback *m_sample;
    MediaPlayerFactory m_players;
    std::optional<QString> m_message;
    QWidget *m_sampleStrip = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_recordStrip = nullptr;
    // When and how big the recording was when its player was made.
    struct AudioStamp {
        QDateTime modified;
        qint64 size = 0;
        bool operator==(const AudioStamp &) const = default;
    };
    std::optional<AudioStamp> m_audioStamp;
    QWidget *m_column = nullptr;
    SamplePlayer *m_samplePlayer = nullptr;
    PlayerBar *m_playerBar = nullptr;
    QStringList m_blockTitles;
    bool m_deleted = false;
};

} // namespace lark

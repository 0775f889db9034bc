#pragma once
// One attempt as a column of the side-by-side comparison: when, its total
// and sub-scores, its speaking speed and filler count, each with its
// difference to the baseline attempt, then its text (the coloured passage of
// a read-aloud attempt, otherwise the transcript with habit words marked).
// The column reads its own files once; a new baseline only changes the
// differences.
#include "config/RecordEntry.h"
#include "records/RecordMetrics.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace lark {

class PanelCard;

class RecordColumn : public QWidget {
    Q_OBJECT
public:
    // `files` are the attempt's files when the caller has read them already;
    // otherwise the column reads them from the user's folder.
    RecordColumn(RecordEntry entry, std::optional<RecordEntry> baseline, QString userFolder,
                 std::optional<RecordMetrics::Files> files = std::nullopt, QWidget *parent = nullptr);

    const RecordEntry &entry() const { return m_entry; }
    void setBaseline(const std::optional<RecordEntry> &baseline);

    // What the column shows, for tests: label → value text and difference.
    struct Metric {
        QString label;
        QString value;
        std::optional<RecordMetrics::Delta> delta;
    };
    QString heading() const;
    QString scoreText() const;
    std::optional<RecordMetrics::Delta> totalDelta() const;
    QList<Metric> metrics() const;
    const RecordMetrics::Files &files() const { return m_files; }

private:
    bool isOwnBaseline() const;
    std::optional<qint64> baselineFillers() const;
    void rebuild();
    void makeText();

    RecordEntry m_entry;
    std::optional<RecordEntry> m_baseline;
    QString m_userFolder;
    RecordMetrics::Files m_files;
    qint64 m_fillers = 0;
    mutable std::optional<std::pair<QString, qint64>> m_baselineFillers; // by baseline id
    QWidget *m_body = nullptr;
    PanelCard *m_card = nullptr;
    QVBoxLayout *m_layout;
};

} // namespace lark

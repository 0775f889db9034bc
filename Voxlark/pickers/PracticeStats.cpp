/*
 * Folds practice records into a count and a newest score per article key, and answers from that
 * map whether and how a text was practised. Both practiceStats overloads pass each record through
 * count into a hash of Newest, and statsOf then drops the dates. loadPracticeStats reads the
 * history again on each call, so code that asks about many texts should load once and pass the map
 * to statFor.
 */
#include "pickers/PracticeStats.h"

#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "widgets/ScoreText.h"

namespace lark {

namespace {

struct Newest {
    int count = 0;
    QDateTime date;
    std::optional<double> score;
};

// Records may come in any order. Scores of 80 on day 1, none on day 3 and 90 on day 2 give a count
// of 3 and no score, since day 3 is the newest.
void count(QHash<QString, Newest> &found, const RecordEntry &entry, ModuleKind module)
{
    const RecordMeta &meta = entry.meta;
    if (meta.module != module || !meta.source)
        return;
    // A new key gets an entry with count 0, which marks it as having no date to compare with yet.
    Newest &n = found[meta.source->articleKey()];
    // The first record met stands until a strictly newer one comes.
    if (n.count == 0 || meta.date > n.date) {
        n.date = meta.date;
        n.score = meta.totalScore;
    }
    ++n.count;
}

PracticeStats statsOf(const QHash<QString, Newest> &found)
{
    PracticeStats stats;
    stats.reserve(found.size());
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        stats.insert(it.key(), TextStats{it->count, it->score});
    return stats;
}

} // namespace

PracticeStats practiceStats(const QMap<QString, QList<RecordEntry>> &days, ModuleKind module)
{
    QHash<QString, Newest> found;
    for (const QList<RecordEntry> &day : days)
        for (const RecordEntry &entry : day)
            count(found, entry, module);
    return statsOf(found);
}

PracticeStats practiceStats(const QList<RecordEntry> &records, ModuleKind module)
{
    // Newest first, equal dates in the store's order: the first of the
    // newest met here is the one the day-by-day visit keeps.
    QHash<QString, Newest> found;
    for (const RecordEntry &entry : records)
        count(found, entry, module);
    return statsOf(found);
}

QMap<QString, QList<RecordEntry>> allRecords(const AppState &app)
{
    const HistoryStore store(app.userURL());
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // The end lies ahead of the clock, so records dated later than now are read too.
    const QDateTime to = app.now().addSecs(qint64(18300) * 86400);
    return store.records(from, to);
}

PracticeStats loadPracticeStats(const AppState &app, ModuleKind module)
{
    return practiceStats(allRecords(app), module);
}

std::optional<TextStats> statFor(const PracticeStats &stats, const BankCollection &bank, const BankItem &item)
{
    for (const QString &link : bank.articleLinks(item)) {
        auto it = stats.constFind(link);
        if (it != stats.cend())
            return *it;
    }
    return std::nullopt;
}

bool isPracticed(const PracticeStats &stats, const BankCollection &bank, const BankItem &item)
{
    return statFor(stats, bank, item).has_value();
}

QSet<QString> practicedArticleKeys(const AppState &app, ModuleKind module)
{
    QSet<QString> keys;
    const PracticeStats stats = loadPracticeStats(app, module);
    for (auto it = stats.cbegin(); it != stats.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

QString statsCaption(const TextStats &stats)
{
    QString text = QStringLiteral("已练 %1 次").arg(stats.count);
    // The test is for a score being there, not for its value: a score of 0 is still shown.
    if (stats.lastScore)
        text += QStringLiteral(" · 最近 %1 分").arg(ScoreText::format(*stats.lastScore));
    return text;
}

} // namespace lark

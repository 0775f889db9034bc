/*
 * Collects the article keys of past attempts and uses them to filter the candidates on offer.
 * Attempts of other modules and those without a source are skipped, and repeated attempts on one
 * article collapse into a single key in the set. Hiding works only because candidates and attempts
 * form their keys the same way.
 */
#include "readaloud/ReadKeys.h"

#include "config/NewsSource.h"
#include "storage/HistoryStore.h"

#include <QDateTime>
#include <QTimeZone>

namespace lark {

QSet<QString> readArticleKeys(const QString &userFolder, ModuleKind module)
{
    const HistoryStore store(userFolder);
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // A day ahead, so that an attempt of today in any time zone is counted.
    const QDateTime to = QDateTime::currentDateTimeUtc().addDays(2);
    QSet<QString> keys;
    const QMap<QString, QList<RecordEntry>> days = store.records(from, to);
    for (const QList<RecordEntry> &day : days)
        for (const RecordEntry &entry : day)
            if (entry.meta.module == module && entry.meta.source)
                keys.insert(entry.meta.source->articleKey());
    return keys;
}

QSet<QString> articleKeys(const QList<RecordEntry> &records, ModuleKind module)
{
    QSet<QString> keys;
    for (const RecordEntry &entry : records)
        if (entry.meta.module == module && entry.meta.source)
            keys.insert(entry.meta.source->articleKey());
    return keys;
}

QString articleKey(const PassageCandidate &candidate)
{
    return NewsSource::articleKey(candidate.item.link, candidate.passage);
}

// Order is kept, and an empty key set hides nothing. Candidates with the same key disappear
// together, since the key alone is compared.
QList<PassageCandidate> visibleCandidates(const QList<PassageCandidate> &candidates, const QSet<QString> &readKeys,
                                          bool hideRead)
{
    if (!hideRead)
        return candidates;
    QList<PassageCandidate> out;
    for (const PassageCandidate &c : candidates)
        if (!readKeys.contains(articleKey(c)))
            out.append(c);
    return out;
}

} // namespace lark

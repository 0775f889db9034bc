/*
 * Gathers a record's saved files into one DetailContent, choosing by the record's module which to
 * read. The transcript is read whatever the module is; scores, evaluations, reports and diary
 * texts are read just for the modules listed in the switch, and the other fields keep their empty
 * defaults.
 */
#include "history/DetailContent.h"

#include "config/RetellMode.h"
#include "storage/HistoryStore.h"

#include <QJsonObject>

namespace lark {

namespace {
template <class T>
std::optional<T> loadObject(const HistoryStore &store, const QString &name, const RecordEntry &entry)
{
    return store.load(name, entry, [](const QJsonValue &v) {
        // toObject() turns an array, a number or null into an empty object, so without this check
        // such a file would be decoded as if it held {}.
        if (!v.isObject())
            throw LarkError(QStringLiteral("not an object"));
        return T::fromJson(v.toObject());
    });
}
} // namespace

DetailContent DetailContent::load(const RecordEntry &entry, const QString &userFolder, const QTimeZone &zone)
{
    const HistoryStore store(userFolder, zone);
    DetailContent c;
    c.transcript = store.loadText(QStringLiteral("transcript.txt"), entry).value_or(QString());
    switch (entry.meta.module) {
    case ModuleKind::readAloud:
        c.chars =
            store.load(QStringLiteral("scores.json"), entry, &CharScore::listFromJson).value_or(QList<CharScore>());
        break;
    case ModuleKind::retell:
        c.retell = loadObject<RetellEvaluation>(store, QStringLiteral("llm.json"), entry);
        // The mode decides the report's kind; the other kind is never tried.
        if (entry.meta.retellMode == RetellMode::brief)
            c.briefReport = loadObject<BriefReport>(store, QStringLiteral("report.json"), entry);
        else
            c.report = loadObject<SpeechReport>(store, QStringLiteral("report.json"), entry);
        break;
    case ModuleKind::diary:
        c.work = store.loadText(QStringLiteral("work.txt"), entry).value_or(QString());
        c.diary = loadObject<DiaryEvaluation>(store, QStringLiteral("llm.json"), entry);
        // Stays optional, unlike the transcript and the work: HistoryDetail draws the polished
        // block whenever this is set, even to an empty text.
        c.polished = store.loadText(QStringLiteral("polished.txt"), entry);
        c.report = loadObject<SpeechReport>(store, QStringLiteral("report.json"), entry);
        break;
    }
    return c;
}

} // namespace lark

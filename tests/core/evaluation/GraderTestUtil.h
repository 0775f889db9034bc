#pragma once
// Helpers shared by the grader tests: the fixed metrics whose prompt text the
// tests spell out, parsing, and saving records the way the sessions do.
#include "scoring/SpeechMetrics.h"
#include "storage/HistoryStore.h"
#include "support/CoroTest.h"
#include "support/Errors.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>

namespace lark::test {

// 30 characters in 12.7 s, about 141 a minute, no fillers.
inline SpeechMetrics quietMetrics()
{
    SpeechMetrics m;
    m.charCount = 30;
    m.durationSeconds = 12.7;
    m.charsPerMinute = 141.7;
    return m;
}
inline const QString quietMetricsText()
{
    return QStringLiteral("说了 30 个字，用时 12 秒；语速约 141 字/分钟（正常朗读约 250–300）；几乎没有填充词");
}

inline QJsonObject parse(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(doc.isObject()) << json;
    return doc.object();
}

// Saves the record as the named file of a new attempt folder, the way the
// sessions do, and reads it back through the record's decoder; nothing when
// it does not read back.
template <class Record>
std::optional<Record> saveAndReload(const Record &record, const QString &fileName, ModuleKind module)
{
    QTemporaryDir root;
    EXPECT_TRUE(root.isValid());
    const HistoryStore store(root.path(), QTimeZone::utc());
    const RecordEntry entry = store.create(module, QDateTime::currentDateTimeUtc());
    store.save(record.toJson(), fileName, entry);
    return store.load(fileName, entry, [](const QJsonValue &v) { return Record::fromJson(v.toObject()); });
}

} // namespace lark::test

#pragma once
// How often each text was practised in a module and its newest score, keyed
// by article key, from one pass over the user's whole history.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"
#include "content/BankCollection.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace lark {

class AppState;

struct TextStats {
    int count = 0;
    // The total score of the newest attempt; none when that one has none.
    std::optional<double> lastScore;
    bool operator==(const TextStats &) const = default;
};

using PracticeStats = QHash<QString, TextStats>;

// Folds the days of records of one module into statistics per article key;
// records of other modules and records without a source add nothing.
PracticeStats practiceStats(const QMap<QString, QList<RecordEntry>> &days, ModuleKind module);
// The same over records in one list (the shared history read).
PracticeStats practiceStats(const QList<RecordEntry> &records, ModuleKind module);

// Every record of the user (from 1970 to 18,300 days from now).
QMap<QString, QList<RecordEntry>> allRecords(const AppState &app);

PracticeStats loadPracticeStats(const AppState &app, ModuleKind module);

// The statistics of a bank text under its first article link that has any;
// the fixed link is tried before the hash link and the two are never added.
std::optional<TextStats> statFor(const PracticeStats &stats, const BankCollection &bank, const BankItem &item);

// Whether any article link of the text has statistics.
bool isPracticed(const PracticeStats &stats, const BankCollection &bank, const BankItem &item);

// The article keys practised in a module (the read-aloud page hides read news
// with it).
QSet<QString> practicedArticleKeys(const AppState &app, ModuleKind module);

// "已练 {count} 次", with " · 最近 {score} 分" when the newest attempt has a score.
QString statsCaption(const TextStats &stats);

} // namespace lark

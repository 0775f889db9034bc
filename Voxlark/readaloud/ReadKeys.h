#pragma once
// The article keys of a user's attempts of one module (every attempt with a
// passage, on every day): what the choosers count as already read.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"
#include "content/PassageCandidate.h"

#include <QList>
#include <QSet>
#include <QString>

namespace lark {

// Reads the whole history of the user folder; call it off the GUI thread. It
// takes the folder, not the application state, so the worker reads nothing
// the GUI thread may be writing.
QSet<QString> readArticleKeys(const QString &userFolder, ModuleKind module);
// The same keys from records already read.
QSet<QString> articleKeys(const QList<RecordEntry> &records, ModuleKind module);

// The key a candidate shares with the attempts made on it: its link, or
// "text:" and the passage when it has no link.
QString articleKey(const PassageCandidate &candidate);

// The candidates left after hiding those already read (all of them, in
// order, when `hideRead` is false).
QList<PassageCandidate> visibleCandidates(const QList<PassageCandidate> &candidates, const QSet<QString> &readKeys,
                                          bool hideRead);

} // namespace lark

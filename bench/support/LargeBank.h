#pragma once
// A stored bank of `items` texts for the benchmarks of large collections:
// each text is one practice sentence `repeat` times over, numbered so that
// no two are alike.
#include "content/BankCollection.h"

#include <QDateTime>

namespace lark::bench {

inline BankCollection largeBank(const QString &id, const QString &name, int items, int repeat)
{
    BankCollection bank;
    bank.id = id;
    bank.name = name;
    bank.importedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    bank.hasFixedID = true;
    bank.items.reserve(items);
    const QString sentence = QStringLiteral("这是一段用来练习朗读的正文，有几句话，读起来不难。");
    for (int i = 0; i < items; ++i)
        bank.items.append(BankItem(QStringLiteral("i%1").arg(i), QStringLiteral("第 %1 篇").arg(i + 1),
                                   QStringLiteral("%1 ").arg(i + 1) + sentence.repeated(repeat)));
    return bank;
}

} // namespace lark::bench

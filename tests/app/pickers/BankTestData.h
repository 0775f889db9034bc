#pragma once
// Small banks, packages and attempt records for the bank page tests, written
// through the real stores into an application state's user folder.
#include "app/state/AppStateFixture.h"
#include "content/BankStore.h"
#include "storage/HistoryStore.h"

#include <QDateTime>
#include <QTimeZone>

namespace lark::test {

inline BankItem textItem(const QString &id, const QString &title, const QString &text,
                         std::optional<QString> audio = std::nullopt)
{
    return BankItem(id, title, text, std::nullopt, std::move(audio));
}

// A bank with `count` texts "第 n 段" imported at 2026-01-day.
inline BankCollection makeBank(const QString &id, const QString &name, int count, int day = 1, bool fixed = true)
{
    BankCollection bank;
    bank.id = id;
    bank.name = name;
    bank.importedAt = QDateTime(QDate(2026, 1, day), QTime(8, 0), Qt::UTC);
    bank.hasFixedID = fixed;
    for (int i = 0; i < count; ++i)
        bank.items.append(textItem(id + QStringLiteral("-%1").arg(i), QStringLiteral("第 %1 段").arg(i + 1),
                                   QStringLiteral("%1 的第 %2 段正文。").arg(name).arg(i + 1)));
    return bank;
}

inline PackageNode bankNode(const QString &id, const QString &collection, std::optional<QString> name = std::nullopt)
{
    PackageNode node;
    node.id = id;
    node.collectionID = collection;
    node.name = std::move(name);
    return node;
}

inline PackageNode folderNode(const QString &id, const QString &name, QList<PackageNode> children)
{
    PackageNode node;
    node.id = id;
    node.name = name;
    node.children = std::move(children);
    return node;
}

inline BankPackage makePackage(const QString &id, const QString &name, QList<PackageNode> nodes, int day = 1)
{
    BankPackage package;
    package.id = id;
    package.name = name;
    package.importedAt = QDateTime(QDate(2026, 2, day), QTime(8, 0), Qt::UTC);
    package.nodes = std::move(nodes);
    return package;
}

// One attempt of a module on a source, `minutes` after a fixed start.
inline void addAttempt(const QString &userFolder, ModuleKind module, const std::optional<NewsSource> &source,
                       int minutes, std::optional<double> score)
{
    const HistoryStore store(userFolder, QTimeZone::utc());
    const QDateTime date = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(minutes) * 60);
    RecordEntry entry = store.create(module, date);
    entry.meta.source = source;
    entry.meta.totalScore = score;
    store.save(entry.meta, entry.directory);
}

} // namespace lark::test

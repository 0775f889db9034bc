#pragma once
// The two sets of sort keys of the bank pages (banks, and the texts of one
// bank), their orderings, and the four stored choices both pages share.
#include "content/BankCollection.h"
#include "content/BankSummary.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace lark {

class AppState;

enum class CollectionSort { imported, name, count };
enum class ItemSort { original, title, length, audio };

namespace collectionSort {
const QList<CollectionSort> &allCases();
QString rawValue(CollectionSort key);
QString title(CollectionSort key);
// Only an exact, case-sensitive raw value gives a key.
std::optional<CollectionSort> fromRawValue(const QString &raw);
// A new list in the key's order: a stable ascending sort, reversed whole for
// descending (ties come out in reverse input order).
QList<BankCollection> sorted(CollectionSort key, const QList<BankCollection> &banks, bool ascending);
QList<BankSummary> sorted(CollectionSort key, const QList<BankSummary> &banks, bool ascending);
} // namespace collectionSort

namespace itemSort {
const QList<ItemSort> &allCases();
QString rawValue(ItemSort key);
QString title(ItemSort key);
std::optional<ItemSort> fromRawValue(const QString &raw);
QList<BankItem> sorted(ItemSort key, const QList<BankItem> &items, bool ascending);
} // namespace itemSort

// The display-name order of the file browser: numbers by value, case and
// width deciding only between texts otherwise the same. Gives <0, 0 or >0.
int localizedStandardCompare(const QString &a, const QString &b);

// User-perceived characters, every one counted (punctuation, spaces, line
// breaks), as the length key and the "{count} 字" captions count them.
int characterCount(const QString &text);

// The four stored sort choices, read afresh on every call so that a choice
// made on one page holds on the other. A stored key text that names no key
// reads as the first key and is not rewritten.
class BankSortSettings {
public:
    static inline const QString collectionSortKey = QStringLiteral("bank.collectionSort");
    static inline const QString collectionAscendingKey = QStringLiteral("bank.collectionAscending");
    static inline const QString itemSortKey = QStringLiteral("bank.itemSort");
    static inline const QString itemAscendingKey = QStringLiteral("bank.itemAscending");

    // Over the application's preferences file (AppServices::settingsPath).
    explicit BankSortSettings(const AppState &app);
    explicit BankSortSettings(QString settingsPath);

    CollectionSort collectionSort() const;
    void setCollectionSort(CollectionSort key);
    bool collectionAscending() const; // false when never written
    void setCollectionAscending(bool ascending);
    ItemSort itemSort() const;
    void setItemSort(ItemSort key);
    bool itemAscending() const; // true when never written
    void setItemAscending(bool ascending);

    // The banks and texts in the stored order.
    QList<BankSummary> sortCollections(const QList<BankSummary> &banks) const;
    QList<BankItem> sortItems(const QList<BankItem> &items) const;

private:
    std::unique_ptr<QSettings> settings() const;
    QString m_path;
};

} // namespace lark

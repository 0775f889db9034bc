#pragma once
// What the lists of banks show of one bank: its name, date, number of texts
// and description, without the texts. A list of banks reads these from the
// store's summary file instead of reading every bank whole; a bank's texts
// are read only when that bank is opened.
#include "content/BankCollection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace lark {

struct BankSummary {
    QString id;
    QString name;
    QDateTime importedAt;
    qsizetype count = 0; // number of texts
    bool hasFixedID = false;
    std::optional<QString> description;

    BankSummary() = default;
    // The summary of a bank (deliberately implicit: a bank stands wherever
    // its summary is asked for).
    BankSummary(const BankCollection &bank); // NOLINT(google-explicit-constructor)

    // The stored form; "importedAt" in whole-second ISO-8601 UTC, as in the
    // bank file.
    QJsonObject toJson() const;
    // DecodeError when a key is missing or of the wrong type.
    static BankSummary fromJson(const QJsonObject &o);

    bool operator==(const BankSummary &) const = default;
};

} // namespace lark

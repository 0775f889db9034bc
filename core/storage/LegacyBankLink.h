#pragma once
// The old form of a record's link to a bank item: "bank:" + collection UUID
// (+ "/" + item). Records once linked that way; the history store and its
// ledger rewrite such links to the content-hash form, and both must agree on
// which links are old.
#include <QByteArray>
#include <QString>

namespace lark::legacyBankLink {

// Whether a stored link is of the old form: it begins with "bank:" but not
// "bank:#", and its first non-empty "/"-separated piece after that is a UUID.
bool isLegacy(const QString &link);

// Whether the raw bytes of a record's JSON hold a string value beginning with
// "bank:" but not with "bank:#": only such files can carry an old link, so
// the others are skipped without being decoded.
bool mayHoldLegacy(const QByteArray &bytes);

} // namespace lark::legacyBankLink

#pragma once
// The old-bank-link rewrite of a user's records (HistoryStore's
// migrateLegacyBankLinks) without reading the whole history at every start:
// a ledger file keeps, for each day folder whose records were all checked
// (and rewritten where needed), the folder's modification time then. A day
// folder that has gained or lost a record since, or a new one, is read
// again; so is every day when the ledger is missing or damaged. A day with a
// rewrite that failed stays out of the ledger and is tried again next time.
#include "storage/HistoryStore.h"

#include <QString>

namespace lark::bankLinkLedger {

// Rewrites "bank:" + collection UUID (+ "/" + item) links in the days the
// ledger does not vouch for, then brings the ledger up to date; gives how
// many records were rewritten. Never fails: a ledger that cannot be written
// only means that every day is read again next time.
int migrate(const HistoryStore &store, const QString &ledgerPath);

} // namespace lark::bankLinkLedger

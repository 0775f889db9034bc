#pragma once
// Parsing of JSON documents that come from outside (bank files, packages,
// indexes): a UTF-8 byte-order mark is skipped and UTF-16 with a mark is
// converted, as editors on other systems often write them.
//
// Also the reader of the store's own bank files. Opening a bank of a hundred
// thousand texts through a QJsonDocument tree spends most of its time
// building and then converting that tree, so the store's files are read by a
// small reader that goes from the UTF-8 bytes straight to the bank's items.
// It reads only the plain form the store writes; anything else (an unknown
// key, a number or null, an escape of a surrogate, a duplicate key, bytes
// that are not UTF-8, a value of the wrong type...) is handed to the
// QJsonDocument decoding, so every file decodes, or is refused, exactly as
// before.
#include "content/BankCollection.h"

#include <QByteArray>
#include <QJsonDocument>
#include <optional>

namespace lark::bankDocument {

// The parsed document, or nothing when the bytes are not JSON.
std::optional<QJsonDocument> parse(const QByteArray &bytes);

// A stored bank file: the bank BankCollection::fromJson gives for the
// document, or its DecodeError (the same message) when it refuses it.
BankCollection decodeStored(const QByteArray &bytes);
// The quick reader alone: the bank when the bytes are in the plain stored
// form, nothing when they are not (they then need decodeStored's full
// decoding, which may still accept them). Items of at least halvesFrom bytes
// are read in two halves at once, on two threads; the bank is the same.
constexpr qsizetype kHalvesFrom = qsizetype(4) << 20;
std::optional<BankCollection> decodeStoredPlain(const QByteArray &bytes, qsizetype halvesFrom = kHalvesFrom);

} // namespace lark::bankDocument

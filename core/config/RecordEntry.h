#pragma once
// One attempt as the application handles it: its metadata and the record
// folder it was read from.
#include "config/RecordMeta.h"

#include <QString>

namespace lark {

struct RecordEntry {
    RecordMeta meta;
    QString directory; // absolute path of the record folder

    RecordEntry(RecordMeta meta, QString directory) : meta(std::move(meta)), directory(std::move(directory)) {}

    const QString &id() const { return meta.id; }
    // The recorded take inside the record folder.
    QString audioURL() const { return directory + QStringLiteral("/audio.m4a"); }

    bool operator==(const RecordEntry &) const = default;
};

inline size_t qHash(const RecordEntry &e, size_t seed = 0) noexcept
{
    return qHashMulti(seed, e.meta, e.directory);
}

} // namespace lark

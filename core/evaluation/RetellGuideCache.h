#pragma once
// Accepted retell guides on disk, one JSON file per template and passage in
// the "guide-cache" folder of the application folder, so a passage opened
// again in the guided mode needs no new request.
#include "config/PromptTemplate.h"
#include "evaluation/RetellGuide.h"

#include <QString>
#include <optional>

namespace lark {

class RetellGuideCache {
public:
    // `applicationDirectory` is the application's own folder
    // (ConfigStore::defaultDirectory() outside tests). Nothing is created yet.
    explicit RetellGuideCache(QString applicationDirectory);

    // <application folder>/guide-cache
    QString directory() const;

    // 24 lower-case hexadecimal digits, the first 12 bytes of SHA-256 of the
    // template's fingerprint followed by the passage (UTF-8), and ".json".
    static QString fileName(const PromptTemplate &tmpl, const QString &passage);
    QString path(const PromptTemplate &tmpl, const QString &passage) const;

    // The stored guide; nothing when there is none or the file does not read
    // back as a guide (it is then simply made again).
    std::optional<RetellGuide> load(const PromptTemplate &tmpl, const QString &passage) const;

    // Writes the guide atomically, replacing an earlier one; creates the
    // folder. Throws FileError.
    void save(const RetellGuide &guide, const PromptTemplate &tmpl, const QString &passage) const;

private:
    QString m_root;
};

} // namespace lark

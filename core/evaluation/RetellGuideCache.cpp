/*
 * Keeps guides on disk under names derived from the template and the passage. load() and save()
 * compute the same path, so a change to either input leads to another file and the earlier guide
 * is not found. A file that cannot be used counts as a miss.
 */
#include "evaluation/RetellGuideCache.h"

#include "llm/LLMJSON.h"
#include "util/FileOps.h"
#include "util/Hash.h"
#include "util/Json.h"

namespace lark {

RetellGuideCache::RetellGuideCache(QString applicationDirectory) : m_root(std::move(applicationDirectory)) {}

QString RetellGuideCache::directory() const
{
    return m_root + QStringLiteral("/guide-cache");
}

QString RetellGuideCache::fileName(const PromptTemplate &tmpl, const QString &passage)
{
    const QByteArray key = (LLMJSON::fingerprint(tmpl) + passage).toUtf8();
    return QString::fromLatin1(hash::sha256(key).left(12).toHex()) + QStringLiteral(".json");
}

QString RetellGuideCache::path(const PromptTemplate &tmpl, const QString &passage) const
{
    return directory() + u'/' + fileName(tmpl, passage);
}

std::optional<RetellGuide> RetellGuideCache::load(const PromptTemplate &tmpl, const QString &passage) const
{
    const std::optional<QByteArray> bytes = files::readAll(path(tmpl, passage));
    if (!bytes)
        return std::nullopt;
    try {
        return RetellGuide::fromJson(json::parseObject(*bytes));
    } catch (const LarkError &) {
        // The unusable file stays where it is until a save() for the same template and passage
        // replaces it.
        return std::nullopt;
    }
}

void RetellGuideCache::save(const RetellGuide &guide, const PromptTemplate &tmpl, const QString &passage) const
{
    // The folder has to exist before the file is written into it; the constructor does not create
    // it.
    files::makePath(directory());
    json::writeFile(path(tmpl, passage), guide.toJson());
}

} // namespace lark

/*
 * Keeps banks as one JSON file per id and reads them back. A picked document is read with a size
 * limit, parsed, checked for a duplicate and only then saved. save and remove get their path from
 * bankPath, which throws on an unusable id before the disk is changed, and they call noteBankFile
 * last, so the summary follows only a change that succeeded.
 */
#include "content/BankStore.h"

#include "content/BankDocument.h"

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/LarkError.h"
#include "util/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>

// Debug lines name every bank file read whole and every one confirmed by its
// bytes alone, so the cost of a listing or an import can be watched.
Q_LOGGING_CATEGORY(lcBankFiles, "voxlark.banks", QtWarningMsg)

namespace lark {

QString bankFileBaseName(const QString &fileName)
{
    // "a.b.json" gives "a.b". The test below covers both no dot (-1) and a leading one (0), so
    // ".json" stays whole.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return fileName;
    return fileName.left(dot);
}

BankStore::BankStore(QString root, URLImportLimits limits) : m_root(std::move(root)), m_limits(limits) {}

QString BankStore::banksFolder() const
{
    return m_root + QStringLiteral("/banks");
}

QString BankStore::packagesFolder() const
{
    return m_root + QStringLiteral("/packages");
}

QString BankStore::bankPath(const QString &id) const
{
    // Only an id that passes the identifier rule can name a file, so no id
    // read from a document or a file reaches outside the folder.
    if (cleanIdentifier(QJsonValue(id)) != id)
        throw FileError(QStringLiteral("题库编号不能用作文件名：") + id);
    return banksFolder() + u'/' + id + QStringLiteral(".json");
}

QString BankStore::packagePath(const QString &id) const
{
    if (cleanIdentifier(QJsonValue(id)) != id)
        throw FileError(QStringLiteral("题库包编号不能用作文件名：") + id);
    return packagesFolder() + u'/' + id + QStringLiteral(".json");
}

QList<BankCollection> BankStore::list() const
{
    QList<BankCollection> out;
    const QDir dir(banksFolder());
    if (!dir.exists())
        return out;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != u"json")
            continue;
        qCDebug(lcBankFiles) << "bank read whole:" << entry.fileName();
        try {
            BankCollection c = bankDocument::decodeStored(files::readRegular(entry.filePath(), files::kBankFileLimit));
            // The id must match the file name because the other operations find the file by id. A
            // copy named "x copy.json" that still holds the id x is skipped, so x is not listed
            // twice.
            if (c.id != bankFileBaseName(entry.fileName()) || cleanIdentifier(QJsonValue(c.id)) != c.id)
                continue;
            out.append(std::move(c));
        } catch (const LarkError &) {
            continue;
        }
    }
    // Entries arrive sorted by name, and the stable sort keeps that order among equal dates.
    std::stable_sort(out.begin(), out.end(),
                     [](const BankCollection &a, const BankCollection &b) { return a.importedAt > b.importedAt; });
    return out;
}

void BankStore::save(const BankCollection &collection) const
{
    const QString path = bankPath(collection.id);
    files::makePath(banksFolder());
    json::writeFile(path, collection.toJson());
    noteBankFile(collection.id, &collection);
}

void BankStore::remove(const QString &id) const
{
    files::removeFile(bankPath(id));
    noteBankFile(id, nullptr);
}

BankCollection BankStore::importFile(const QString &path) const
{
    const QByteArray bytes = files::readRegular(path, files::kBankFileLimit);
    return importFileBytes(bytes, QFileInfo(path).fileName());
}

BankCollection BankStore::importFileBytes(const QByteArray &bytes, const QString &fileName) const
{
    BankCollection collection = parse(bytes, bankFileBaseName(fileName));
    // Compares content, not ids. A changed document with the same fixed id passes and replaces the
    // stored bank in save.
    if (storesSameContent(collection))
        throw BankError::duplicate(collection.name);
    save(collection);
    return collection;
}

} // namespace lark

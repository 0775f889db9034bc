// The package side of BankStore: importing a tree of bank files as one unit,
// listing the stored packages and deleting them.
#include "content/BankDocument.h"
#include "content/BankStore.h"
#include "content/BankText.h"
#include "util/Dates.h"
#include "util/FileOps.h"
#include "util/Ids.h"
#include "util/Json.h"
#include "util/RegularFile.h"
#include "util/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace lark {

struct BankStore::Resolution {
    // A bank reference of the package, loaded and parsed, and the id of the
    // tree node that names it; matched against the stored banks only once
    // every reference has been read.
    struct Pending {
        QString nodeID;
        BankCollection bank;
    };
    QList<Pending> pending;
    QList<StoredBank> existing;
    QList<BankCollection> created;
    QStringList reused;
    // Ids of the banks taken over so far; a new bank never replaces one of
    // them within the same import.
    QSet<QString> reusedIDs;

    bool isQueued(const QString &id) const
    {
        return std::any_of(created.cbegin(), created.cend(), [&](const BankCollection &c) { return c.id == id; });
    }
};

namespace {

std::optional<QString> entryName(const QJsonObject &entry)
{
    const QJsonValue v = entry.value(u"name");
    if (!v.isString())
        return std::nullopt;
    const QString name = text::trimmedSpacesAndTabs(v.toString());
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// "sub/hsk1.json" gives "hsk1".
QString referenceFallbackName(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return bankFileBaseName(parts.isEmpty() ? path : parts.last());
}

void collectReferences(const QJsonArray &entries, QStringList &out)
{
    for (const QJsonValue &v : entries) {
        if (!v.isObject())
            continue;
        const QJsonObject entry = v.toObject();
        const QJsonValue children = entry.value(u"children");
        if (children.isArray())
            collectReferences(children.toArray(), out);
        else if (const QJsonValue c = entry.value(u"collection"); c.isString())
            out.append(c.toString());
    }
}

// A bank file named by a package on disk. The reference itself never climbs
// (isSafePath); a symbolic link on the way that leads out of the package's
// folder is refused too, so a package cannot pull in any file of the user's
// it likes, and the refusal says where the reference leads.
QByteArray readReference(const QString &folder, const QString &reference)
{
    const QString path = folder + u'/' + reference;
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return files::readRegular(path, files::kBankFileLimit); // missing: the reader says so
    const QString home = QFileInfo(folder).canonicalFilePath();
    const QString inside = home.isEmpty() ? QString() : QDir(home).relativeFilePath(target);
    if (inside.isEmpty() || inside == u".." || inside.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(inside))
        throw PackageError::outside(reference);
    return files::readRegular(target, files::kBankFileLimit);
}

} // namespace

bool BankStore::isPackage(const QByteArray &bytes, const QString &fileName)
{
    if (fileName.toLower().endsWith(u".package.json"))
        return true;
    const auto doc = bankDocument::parse(bytes);
    if (!doc || !doc->isObject())
        return false;
    const QJsonObject o = doc->object();
    return o.value(u"children").isArray() && !o.contains(u"items");
}

bool BankStore::isSafePath(const QString &path)
{
    if (path.startsWith(u'/') || path.contains(u"://") || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return !parts.contains(QStringLiteral(".."));
}

QStringList BankStore::references(const QByteArray &bytes)
{
    const auto doc = bankDocument::parse(bytes);
    if (!doc || !doc->isObject())
        return {};
    const QJsonValue children = doc->object().value(u"children");
    if (!children.isArray())
        return {};
    QStringList all;
    collectReferences(children.toArray(), all);
    QStringList out;
    QSet<QString> seen;
    for (const QString &path : all) {
        if (!isSafePath(path) || seen.contains(path))
            continue;
        seen.insert(path);
        out.append(path);
    }
    return out;
}

PackageImport BankStore::importPackage(const QString &path) const
{
    const QByteArray bytes = files::readRegular(path, files::kBankFileLimit);
    return importPackageBytes(bytes, path);
}

ImportedBank BankStore::importChosenFile(const QString &path) const
{
    const QByteArray bytes = files::readRegular(path, files::kBankFileLimit);
    const QString fileName = QFileInfo(path).fileName();
    if (isPackage(bytes, fileName))
        return importPackageBytes(bytes, path);
    return importFileBytes(bytes, fileName);
}

PackageImport BankStore::importPackageBytes(const QByteArray &bytes, const QString &path) const
{
    const QFileInfo info(path);
    QString fallback = bankFileBaseName(info.fileName());
    if (fallback.toLower().endsWith(u".package"))
        fallback.chop(8);
    const QString folder = info.absolutePath();
    const Loader load = [folder](const QString &reference) { return readReference(folder, reference); };
    return importPackage(bytes, fallback, load);
}

PackageImport BankStore::importPackage(const QByteArray &bytes, const QString &fallbackName, const Loader &load) const
{
    const auto doc = bankDocument::parse(bytes);
    if (!doc || !doc->isObject() || !doc->object().value(u"children").isArray())
        throw PackageError::invalid();
    const QJsonObject top = doc->object();

    QString name = fallbackName;
    if (const auto given = entryName(top))
        name = *given;

    for (const BankPackage &p : listPackages())
        if (bankText::canonicallyEqual(p.name, name))
            throw PackageError::duplicate(name);

    // Every reference is read and parsed before any stored bank is looked
    // at: a package refused for one of its files costs no reading of the
    // store, however large the banks in it.
    Resolution ctx;
    QList<PackageNode> tree = nodes(top.value(u"children").toArray(), load, ctx);
    if (ctx.pending.isEmpty())
        throw PackageError::empty();

    // Then matched in document order against the summaries of the stored
    // banks, which hold what the comparison needs.
    ctx.existing = storedBanks();
    QHash<QString, QString> bankOfNode;
    for (Resolution::Pending &p : ctx.pending)
        bankOfNode.insert(p.nodeID, resolve(std::move(p.bank), ctx));
    ctx.pending.clear();
    setBankIDs(tree, bankOfNode);

    for (const BankCollection &c : std::as_const(ctx.created))
        save(c);

    BankPackage package;
    package.id = ids::newUUID();
    package.name = name;
    package.importedAt = dates::nowUtc();
    package.nodes = std::move(tree);
    package.description = cleanDescription(top);
    savePackage(package);
    return PackageImport{package, ctx.reused};
}

QList<PackageNode> BankStore::nodes(const QJsonArray &entries, const Loader &load, Resolution &ctx) const
{
    QList<PackageNode> out;
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            throw PackageError::invalid();
        const QJsonObject entry = value.toObject();
        const std::optional<QString> name = entryName(entry);

        const QJsonValue children = entry.value(u"children");
        if (children.isArray()) {
            QList<PackageNode> kids = nodes(children.toArray(), load, ctx);
            // An unnamed or empty folder is left out of the tree; the banks
            // under it have been queued all the same.
            if (name && !kids.isEmpty()) {
                PackageNode folder;
                folder.id = ids::newUUID();
                folder.name = name;
                folder.children = std::move(kids);
                out.append(std::move(folder));
            }
            continue;
        }

        const QJsonValue reference = entry.value(u"collection");
        if (!reference.isString())
            throw PackageError::invalid();
        const QString path = reference.toString();
        if (!isSafePath(path))
            throw PackageError::badPath(path);

        QByteArray bytes;
        try {
            bytes = load(path);
        } catch (const PackageError &) {
            throw;
        } catch (const files::FileReadError &e) {
            // Memory running out is no missing file; it ends the import as
            // what it is.
            if (e.kind() == files::FileReadError::Kind::noMemory)
                throw;
            // Only a file that is not there is missing; one that is there but
            // refused says why, or the user looks for a file they can see.
            if (e.kind() != files::FileReadError::Kind::missing)
                throw PackageError::unreadable(path, e.reason());
            throw PackageError::missing(path);
        } catch (const LarkError &) {
            throw PackageError::missing(path);
        }

        BankCollection bank;
        try {
            bank = parse(bytes, referenceFallbackName(path));
        } catch (const BankError &e) {
            throw PackageError::collection(path, e.message());
        }

        PackageNode node;
        node.id = ids::newUUID();
        node.name = name;
        ctx.pending.append({node.id, std::move(bank)});
        out.append(std::move(node));
    }
    return out;
}

QString BankStore::resolve(BankCollection bank, Resolution &ctx) const
{
    // A stored bank that a queued bank of this import is about to replace
    // no longer counts as a match: its old content is going away.
    std::optional<QByteArray> hash;
    for (const StoredBank &stored : std::as_const(ctx.existing)) {
        const BankSummary &summary = stored.summary;
        if (ctx.isQueued(summary.id) || summary.count != bank.items.size()
            || !bankText::canonicallyEqual(summary.name, bank.name))
            continue;
        bool same = false;
        if (stored.contentHash) {
            if (!hash)
                hash = contentHash(bank);
            same = *stored.contentHash == *hash;
        } else {
            const std::optional<BankCollection> whole = load(summary.id);
            same = whole && sameContent(*whole, bank);
        }
        if (!same)
            continue;
        ctx.reused.append(summary.name);
        ctx.reusedIDs.insert(summary.id);
        // Only a new description is taken over, so only then is the stored
        // bank read (to be written again with it).
        if (bank.description && bank.description != summary.description) {
            if (std::optional<BankCollection> updated = load(summary.id)) {
                updated->description = bank.description;
                ctx.created.append(std::move(*updated));
            }
        }
        return summary.id;
    }

    for (const BankCollection &queued : std::as_const(ctx.created)) {
        if (!sameContent(queued, bank))
            continue;
        ctx.reused.append(queued.name);
        ctx.reusedIDs.insert(queued.id);
        const QString id = queued.id;
        if (bank.description && bank.description != queued.description) {
            BankCollection updated = queued;
            updated.description = bank.description;
            ctx.created.removeIf([&](const BankCollection &c) { return c.id == id; });
            ctx.created.append(std::move(updated));
        }
        return id;
    }

    // Two different banks of one package with the same id would share one
    // file and the first would be lost: the later one gets an id of its own.
    if (ctx.isQueued(bank.id) || ctx.reusedIDs.contains(bank.id)) {
        bank.id = ids::newUUID();
        bank.hasFixedID = false;
    }
    const QString id = bank.id;
    ctx.created.append(std::move(bank));
    return id;
}

void BankStore::setBankIDs(QList<PackageNode> &nodes, const QHash<QString, QString> &bankOfNode)
{
    for (PackageNode &node : nodes) {
        if (node.children)
            setBankIDs(*node.children, bankOfNode);
        else if (const auto it = bankOfNode.constFind(node.id); it != bankOfNode.constEnd())
            node.collectionID = *it;
    }
}

QList<BankPackage> BankStore::listPackages() const
{
    QList<BankPackage> out;
    const QDir dir(packagesFolder());
    if (!dir.exists())
        return out;
    QSet<QString> existing;
    for (const BankSummary &c : summaries())
        existing.insert(c.id);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != u"json")
            continue;
        try {
            const BankPackage package =
                BankPackage::fromJson(json::parseObject(files::readRegular(entry.filePath(), files::kBankFileLimit)));
            if (package.id != bankFileBaseName(entry.fileName())
                || cleanIdentifier(QJsonValue(package.id)) != package.id)
                continue;
            BankPackage pruned = package.pruned(existing);
            if (!pruned.nodes.isEmpty())
                out.append(std::move(pruned));
        } catch (const LarkError &) {
            continue;
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const BankPackage &a, const BankPackage &b) { return a.importedAt > b.importedAt; });
    return out;
}

void BankStore::savePackage(const BankPackage &package) const
{
    const QString path = packagePath(package.id);
    files::makePath(packagesFolder());
    json::writeFile(path, package.toJson());
}

void BankStore::deletePackage(const QString &id, bool alsoCollections) const
{
    const QString path = packagePath(id);
    if (alsoCollections) {
        QByteArray bytes;
        bool readable = true;
        try {
            bytes = files::readRegular(path, files::kBankFileLimit);
        } catch (const LarkError &) {
            readable = false;
        }
        if (readable) {
            QSet<QString> keep;
            for (const BankPackage &other : listPackages()) {
                if (other.id == id)
                    continue;
                for (const QString &cid : other.collectionIDs())
                    keep.insert(cid);
            }
            QStringList ids;
            try {
                ids = BankPackage::fromJson(json::parseObject(bytes)).collectionIDs();
            } catch (const LarkError &) {
            }
            for (const QString &cid : std::as_const(ids)) {
                if (keep.contains(cid))
                    continue;
                try {
                    remove(cid);
                } catch (const LarkError &) {
                    // Already gone, listed twice, or not a usable id.
                }
            }
        }
    }
    files::removeFile(path);
}

} // namespace lark

// Bank documents and packages from outside: the bank-document parser, the
// package recogniser and reference walk, a full package import whose loader
// hands back slices of the input, the stored-form decoders, and the online
// index and topic-set readers.
#include "content/BankDocument.h"
#include "content/BankStore.h"
#include "content/TopicCatalog.h"
#include "content/URLImportDownload.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace lark;

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    try {
        const BankCollection c = BankStore::parse(bytes, QStringLiteral("fuzz"));
        (void)BankCollection::fromJson(c.toJson());
    } catch (const LarkError &) {
    }

    if (const auto paths = BankStore::indexPaths(bytes)) {
        const QUrl folder(QStringLiteral("https://example.org/banks/"));
        for (const QString &path : urlImport::acceptedPaths(*paths)) {
            const QUrl url = urlImport::appendPath(folder, path);
            // An accepted path never leaves the index's folder.
            if (!url.path(QUrl::FullyEncoded).startsWith(u"/banks/") || url.host() != u"example.org")
                __builtin_trap();
        }
    }
    (void)BankStore::indexDescriptions(bytes);
    try {
        (void)TopicCatalog::decodeSet(bytes);
    } catch (const LarkError &) {
    }

    (void)BankStore::isPackage(bytes, QStringLiteral("x.json"));
    const QStringList references = BankStore::references(bytes);
    for (const QString &path : references)
        (void)BankStore::isSafePath(path);

    if (const auto doc = bankDocument::parse(bytes); doc && doc->isObject()) {
        try {
            (void)BankCollection::fromJson(doc->object());
        } catch (const LarkError &) {
        }
        try {
            (void)BankPackage::fromJson(doc->object());
        } catch (const LarkError &) {
        }
    }

    // Each reference loads the input itself, or a prefix of it for every
    // second reference, so nested documents meet both shapes.
    static int runs = 0;
    const BankStore store(folder().path() + QStringLiteral("/user"));
    int calls = 0;
    const BankStore::Loader load = [&](const QString &) {
        return (++calls % 2) ? bytes : bytes.left(bytes.size() / 2);
    };
    try {
        (void)store.importPackage(bytes, QStringLiteral("fuzz-%1").arg(runs), load);
    } catch (const LarkError &) {
    }
    (void)store.listPackages();
    if (++runs % 256 == 0)
        QDir(store.root()).removeRecursively();
    return 0;
}

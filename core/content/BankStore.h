#pragma once
// One user's question banks: one JSON file per bank in "banks", stored
// packages in "packages", both under the user's folder. The store caches
// nothing in memory; every call works on the files. Beside the bank files it
// keeps one summary file (name, date, count, description of every bank), so
// that listing the banks does not read every text of every bank; the
// summary file is derived, checked against the bank files on every read and
// rebuilt where it is missing, damaged or stale. Operations run
// synchronously on the caller's thread; callers run one import at a time.
#include "content/BankCollection.h"
#include "content/BankError.h"
#include "content/BankPackage.h"
#include "content/BankSummary.h"
#include "content/OnlineBank.h"
#include "content/URLImportDownload.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace lark {

class BankStore {
public:
    // root: the user's folder (users/<name>/ under the data root). Nothing is
    // created on disk until something is saved. The limits bound the online
    // operations.
    explicit BankStore(QString root, URLImportLimits limits = {});

    const QString &root() const { return m_root; }
    QString banksFolder() const;
    QString packagesFolder() const;

    // ---- Bank files ---------------------------------------------------------

    // Every readable stored bank, newest import first (stable for equal
    // dates). A file is skipped when it does not decode, or when the id inside
    // is not a usable identifier equal to the file's name. Never fails.
    QList<BankCollection> list() const;
    // The summaries of the same banks as list(), in the same order, read
    // from the summary file: only a bank file that is new or changed since
    // it was summarised is read. A file whose size and modification time
    // still match but whose inode or status time do not (a copy of the
    // folder) is hashed as it streams past, and read whole only when its
    // bytes differ. The summary file is then rewritten atomically; one that
    // cannot be written is left as it was. Never fails.
    QList<BankSummary> summaries() const;
    // One stored bank read whole; nothing when there is no readable bank
    // file of that id (the same rule as list()).
    std::optional<BankCollection> load(const QString &id) const;
    // Whether reading that bank whole takes longer than a click may hold the
    // window, so that it is read on a worker: at least kLargeBankTexts texts
    // (as listed, or `texts` as last read), or a file of at least
    // kLargeBankBytes (a few long articles). Smaller banks decode in a few
    // milliseconds. Looks only at the file's size, never reads it.
    static constexpr qsizetype kLargeBankTexts = 5000;
    static constexpr qint64 kLargeBankBytes = qint64(1) << 20;
    bool isLargeBank(const BankSummary &bank, qsizetype texts = 0) const;
    // The summary file inside the banks folder (not a bank: its extension
    // is not "json").
    static const QString summaryFileName;
    // Writes banks/<id>.json atomically, replacing a file of the same id.
    // FileError when the id cannot name a file or the write fails.
    void save(const BankCollection &collection) const;
    // Removes banks/<id>.json; FileError when there is no such file or the id
    // cannot name one.
    void remove(const QString &id) const;
    // Reads, parses and stores a document the user picked. Fails with
    // FileError, BankError::notJSON, noItems or duplicate; nothing is written
    // on failure.
    BankCollection importFile(const QString &path) const;
    // A file the user picked on disk, read once through the bounded reader:
    // a package (isPackage) is imported as one, anything else as a bank
    // file. A file that cannot be read fails with the reader's FileError
    // before anything else happens. Safe to call off the GUI thread.
    ImportedBank importChosenFile(const QString &path) const;

    // ---- Import documents ---------------------------------------------------

    static const QStringList nameKeys;
    static const QStringList listKeys;
    static const QStringList descriptionKeys;
    static const QStringList textKeys;
    static const QStringList titleKeys;
    static const QStringList audioKeys;
    static const QStringList pinyinKeys;
    static const QStringList alignKeys;

    struct ParsedItem {
        BankItem item;
        // Whether the item object carried a usable "id".
        bool explicitID = false;
    };

    // A new, unsaved bank from import-document bytes: a string array, an item
    // array, or an object naming the bank. BankError::notJSON or noItems.
    static BankCollection parse(const QByteArray &bytes, const QString &fallbackName);
    // One element of an item array; nothing for blanks and non-items.
    static std::optional<ParsedItem> item(const QJsonValue &element);
    // An item with a fresh id, or nothing when the text is blank. The title
    // falls back to the first 24 characters of the first line; pinyin is kept
    // only when it aligns with the text's Chinese characters.
    static std::optional<BankItem> make(const std::optional<QString> &title, const QString &text,
                                        const std::optional<QString> &audio, const std::optional<QString> &pinyin,
                                        std::optional<TextAlign> align);
    // A string (trimmed) or an integer (decimal) usable as an identifier and
    // a file name: letters, numbers, ".", "_" and "-" only, not beginning
    // with ".", at most 64 characters. Undefined or any other value: nothing.
    static std::optional<QString> cleanIdentifier(const QJsonValue &value);
    // The first non-blank "description", "简介" or "说明" string, trimmed.
    static std::optional<QString> cleanDescription(const QJsonObject &object);
    // Same name, same number of items, and item by item equal title and text
    // (canonically equivalent); nothing else is compared.
    static bool sameContent(const BankCollection &a, const BankCollection &b);
    // A hash of the titles and texts, in order (canonically equivalent
    // spellings hash alike): two banks of the same name and count with equal
    // hashes have the same content. The summary file keeps it for every
    // bank, so a duplicate check reads no stored bank.
    static QByteArray contentHash(const BankCollection &bank);

    // ---- Packages -----------------------------------------------------------

    // Reads the bytes of one bank file a package references; throws when it
    // cannot. Called synchronously during an import and not kept.
    using Loader = std::function<QByteArray(const QString &path)>;

    // A file named *.package.json (any case), or an object with an array
    // "children" and no "items". Never fails.
    static bool isPackage(const QByteArray &bytes, const QString &fileName);
    // Relative, no "://", no ".." part, no NUL character.
    static bool isSafePath(const QString &path);
    // The safe reference paths of a package document, each once, in
    // document order. Never fails.
    static QStringList references(const QByteArray &bytes);

    // Imports a package file from disk; references are read relative to its
    // folder.
    PackageImport importPackage(const QString &path) const;
    // Imports package bytes. Fails with PackageError, a BankError wrapped in
    // PackageError::collection, or FileError from the writes. Every failure
    // found before the writes leaves the store untouched.
    PackageImport importPackage(const QByteArray &bytes, const QString &fallbackName, const Loader &load) const;
    // Stored packages pruned to the banks that exist, newest first, empty
    // trees left out. Never fails.
    QList<BankPackage> listPackages() const;
    // Writes packages/<id>.json atomically; FileError on failure.
    void savePackage(const BankPackage &package) const;
    // Removes the package and, when asked, the banks no other listed package
    // uses. FileError only for the package file itself.
    void deletePackage(const QString &id, bool alsoCollections) const;

    // ---- Online indexes and addresses ----------------------------------------

    // The fixed name of the companion index beside every bank index.
    static const QString companionIndexFileName;

    // Fetches one http(s) address: an index is returned (nothing stored); a
    // package or bank file is imported. Fails with URLImportError, BankError,
    // PackageError or FileError.
    QCoro::Task<RemoteBank> importURL(QUrl url, QNetworkAccessManager *session) const;
    // Loads a bank index and merges its companion into it. Never imports: an
    // address that holds no index fails with URLImportError::notIndex, and a
    // companion that is missing, failing or no index is ignored.
    QCoro::Task<BankIndex> loadOnlineIndex(QUrl url, QNetworkAccessManager *session) const;
    // Imports the chosen entries one after another; one result per entry in
    // input order. Never fails as a whole.
    QCoro::Task<QList<EntryImport>> importEntries(QList<IndexEntry> entries, QNetworkAccessManager *session) const;
    // GET of one document within the store's limits; URLImportError.
    QCoro::Task<QByteArray> download(QUrl url, QNetworkAccessManager *session) const;

    // The trimmed paths of a bank index document, or nothing when the bytes
    // are no index: a non-empty array of texts (or an object whose
    // "collections" is one), each ending in ".json" with no line feed.
    static std::optional<QStringList> indexPaths(const QByteArray &bytes);
    // Path to description from the object form's "descriptions", when every
    // value there is a text; blank descriptions dropped.
    static QHash<QString, QString> indexDescriptions(const QByteArray &bytes);

private:
    struct Resolution;
    // A summary with the hash of its bank's texts (none when the summary
    // file lost it; the bank is then read to compare).
    struct StoredBank {
        BankSummary summary;
        std::optional<QByteArray> contentHash;
    };
    // What summaries() gives, with the content hashes.
    QList<StoredBank> storedBanks() const;
    BankCollection importFileBytes(const QByteArray &bytes, const QString &fileName) const;
    PackageImport importPackageBytes(const QByteArray &bytes, const QString &path) const;
    QCoro::Task<RemoteBank> importURL(QUrl url, QNetworkAccessManager *session, URLImportBudget *budget) const;
    std::optional<BankIndex> indexAt(const QUrl &url, const QByteArray &bytes) const;
    // The tree of a package's entries; every bank reference is loaded and
    // parsed and left in ctx.pending, its node without a bank id yet.
    QList<PackageNode> nodes(const QJsonArray &entries, const Loader &load, Resolution &ctx) const;
    // The id a parsed bank of the package ends up under: a stored bank or
    // one queued earlier with the same content (reused), else the bank
    // itself, queued to be written.
    QString resolve(BankCollection bank, Resolution &ctx) const;
    // Gives every bank node the id resolved for it.
    static void setBankIDs(QList<PackageNode> &nodes, const QHash<QString, QString> &bankOfNode);
    QString bankPath(const QString &id) const;
    QString summaryPath() const;
    // Whether a stored bank has the same content (sameContent), told by the
    // summaries' names, counts and content hashes; a bank is read only when
    // its summary lacks the hash.
    bool storesSameContent(const BankCollection &collection) const;
    // Brings the summary file's entry of one bank file up to date after the
    // store wrote (bank given) or removed (none) it. Best effort.
    void noteBankFile(const QString &id, const BankCollection *written) const;
    QString packagePath(const QString &id) const;

    QString m_root;
    URLImportLimits m_limits;
};

// The file's name without its last extension ("古诗 30 首.json" gives
// "古诗 30 首"); a leading dot alone does not start an extension.
QString bankFileBaseName(const QString &fileName);

} // namespace lark

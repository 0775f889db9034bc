/*
 * Runs picked index entries through the store's import and turns the results into one summary,
 * keeping a persistent map from index paths to stored ids. A call to start() either refuses at
 * once or launches run(), which awaits the import, lets summarizeDownload() update the map, then
 * emits finished. Overlapping runs share the m_running counter, so the busy signal marks the first
 * start and the last end. isDownloaded() later reads the map against the ids and names in the
 * store.
 */
#include "banks/OnlineBankDownloader.h"

#include "content/BankError.h"
#include "sessions/Detach.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "util/ErrorText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSettings>

namespace lark {

namespace {

// An empty path selects the application's default settings; another path is opened as an INI file.
// The object is handed out by pointer because QSettings cannot be copied.
std::unique_ptr<QSettings> openSettings(const QString &path)
{
    return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace

DownloadMap::DownloadMap(QString settingsPath) : m_path(std::move(settingsPath)) {}

// One value of another type discards the whole map, not just its own pair: {"a":"1","b":2} gives
// an empty map. Invalid JSON parses to a null document and fails the object test.
QHash<QString, QString> DownloadMap::decode(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return {};
    QHash<QString, QString> map;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

QHash<QString, QString> DownloadMap::read() const
{
    return decode(openSettings(m_path)->value(settingsKey, QStringLiteral("{}")).toString());
}

void DownloadMap::remember(const IndexEntry &entry, const QString &id) const
{
    // The stored text is read again on each call, so several calls in one loop add up instead of
    // overwriting each other.
    QHash<QString, QString> map = read();
    map.insert(entry.path, id);
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    // The whole map is written back as one compact text, and the temporary settings object is
    // destroyed at the end of the statement.
    openSettings(m_path)->setValue(settingsKey,
                                   QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

bool isDownloaded(const IndexEntry &entry, const QHash<QString, QString> &map, const QSet<QString> &existingIDs,
                  const QSet<QString> &existingNames)
{
    auto it = map.constFind(entry.path);
    // A remembered id that is gone from the store means not downloaded, even if some bank carries
    // the same title. The title decides only for paths the map lacks.
    if (it != map.cend())
        return existingIDs.contains(*it);
    return existingNames.contains(entry.title());
}

std::optional<QString> DownloadSummary::notice() const
{
    // The lines keep a fixed order: new imports, remarks on single packages, then entries already
    // present. Failures go to message() instead.
    QStringList lines;
    if (imported > 0)
        lines << QStringLiteral("已下载 %1 项，可在「题库管理」查看").arg(imported);
    lines << notices;
    if (present > 0)
        lines << QStringLiteral("%1 项已经下载过，已标记").arg(present);
    return lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(u'\n'));
}

std::optional<QString> DownloadSummary::message() const
{
    return failures.isEmpty() ? std::nullopt : std::optional<QString>(failures.join(u'\n'));
}

// Each result ends in exactly one of three places: the imported count, the present count or a
// failure line.
DownloadSummary summarizeDownload(const QList<EntryImport> &results, const BankStore &store, const DownloadMap &map)
{
    DownloadSummary summary;
    for (const EntryImport &result : results) {
        if (result.imported) {
            ++summary.imported;
            if (const auto *bank = std::get_if<BankCollection>(&*result.imported)) {
                map.remember(result.entry, bank->id);
            } else if (const auto *package = std::get_if<PackageImport>(&*result.imported)) {
                map.remember(result.entry, package->package.id);
                if (!package->reused.isEmpty())
                    summary.notices << QStringLiteral("「%1」里有 %2 个题库已存在，直接沿用")
                                           .arg(package->package.name)
                                           .arg(package->reused.size());
            }
            continue;
        }
        // The pointer may be null. Both dynamic casts then give null too, and the result reaches
        // the generic text at the end of the loop.
        const LarkError *failure = result.failure.get();
        if (auto *packageError = dynamic_cast<const PackageError *>(failure);
            packageError && packageError->kind() == PackageError::Kind::duplicate) {
            ++summary.present;
            // The first package of that name wins. Without a match the entry still counts as
            // present, but the map stays as it was.
            for (const BankPackage &package : store.listPackages())
                if (package.name == packageError->subject()) {
                    map.remember(result.entry, package.id);
                    break;
                }
            continue;
        }
        if (auto *bankError = dynamic_cast<const BankError *>(failure);
            bankError && bankError->kind() == BankError::Kind::duplicate) {
            ++summary.present;
            for (const BankSummary &bank : store.summaries())
                if (bank.name == bankError->name()) {
                    map.remember(result.entry, bank.id);
                    break;
                }
            continue;
        }
        summary.failures << result.entry.title() + QStringLiteral("：")
                                + (failure ? failure->message() : QStringLiteral("未知错误"));
    }
    return summary;
}

OnlineBankDownloader &OnlineBankDownloader::of(AppState &app)
{
    if (auto *existing = app.findChild<OnlineBankDownloader *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The constructor makes the new object a child of app, so the next call finds it here and app
    // deletes it.
    return *new OnlineBankDownloader(app);
}

OnlineBankDownloader::OnlineBankDownloader(AppState &app)
    : QObject(&app), m_app(app), m_network(new QNetworkAccessManager(this))
{}

// A refusal emits finished before this call returns and leaves the counter alone. Otherwise the
// user folder is taken now, so a later change of user does not redirect a running import.
void OnlineBankDownloader::start(QList<IndexEntry> entries)
{
    if (const std::optional<QString> moving = AppActivity::of(m_app).dataMoveRefusal()) {
        DownloadSummary refused;
        refused.failures << *moving;
        emit finished(refused);
        return;
    }
    detach(run(std::move(entries), m_app.userURL()));
}

QCoro::Task<void> OnlineBankDownloader::run(QList<IndexEntry> entries, QString userFolder)
{
    // Only the step from 0 to 1 is announced; a second run started meanwhile just raises the count
    // to 2.
    if (++m_running == 1)
        emit downloadingChanged(true);
    DownloadSummary summary;
    try {
        const BankStore store(userFolder);
        const QList<EntryImport> results = co_await store.importEntries(entries, m_network);
        const DownloadMap map(m_app.services().settingsPath);
        summary = summarizeDownload(results, store, map);
    } catch (const std::exception &) {
        // importEntries reports per entry; anything else is one failure line.
        summary.failures << errorText(std::current_exception());
    }
    // The count drops before finished is emitted, so a listener that asks isDownloading() during
    // the last run's signal already gets false.
    --m_running;
    emit finished(summary);
    if (m_running == 0)
        emit downloadingChanged(false);
}

} // namespace lark

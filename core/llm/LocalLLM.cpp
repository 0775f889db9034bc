#include "llm/LocalLLM.h"

#include "models/HFEndpoint.h"
#include "util/FileOps.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <algorithm>

namespace lark {

namespace {

// The extension as file browsers see it: the text after the last dot, where a
// name that only starts with a dot (".gguf") has none.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

QString pathExtension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString lastPathComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

// The LARK_LLM_MODEL file, "~" expanded; empty when unset.
QString environmentModel()
{
    const QString value = qEnvironmentVariable("LARK_LLM_MODEL");
    return value.isEmpty() ? QString() : files::expandTilde(value);
}

// The size of a regular file (symbolic links followed), or nothing for a
// folder, a missing or unreadable entry or an empty file.
std::optional<qint64> usableSize(const QFileInfo &info)
{
    if (!info.isFile())
        return std::nullopt;
    const qint64 size = info.size();
    if (size <= 0)
        return std::nullopt;
    return size;
}

} // namespace

QString LocalLLMModel::title() const
{
    return LocalLLM::displayName(file);
}

size_t qHash(const LocalLLMModel &m, size_t seed) noexcept
{
    return qHashMulti(seed, m.repo, m.file, m.size, m.note);
}

size_t qHash(const LocalLLMFile &f, size_t seed) noexcept
{
    return qHashMulti(seed, f.name, f.size);
}

namespace LocalLLM {

const QList<LocalLLMModel> &recommended()
{
    static const QList<LocalLLMModel> models{
        {QStringLiteral("openbmb/MiniCPM5-2B-GGUF"), QStringLiteral("MiniCPM5-2B-Q8_0.gguf"), 2679710688,
         QStringLiteral("默认。中文好、速度快，评价与润色够用（Q8，约 2.7 GB）")},
        {QStringLiteral("openbmb/MiniCPM5-2B-GGUF"), QStringLiteral("MiniCPM5-2B-Q4_K_M.gguf"), 1561318368,
         QStringLiteral("同一个模型的 4 bit 量化，更小更省内存，精度略低")},
        {QStringLiteral("Qwen/Qwen3-4B-GGUF"), QStringLiteral("Qwen3-4B-Q4_K_M.gguf"), 2497280256,
         QStringLiteral("Qwen3 4B，比 2B 更稳，复述思路整理更可靠（支持思考模式）")},
        {QStringLiteral("Qwen/Qwen2.5-3B-Instruct-GGUF"), QStringLiteral("qwen2.5-3b-instruct-q4_k_m.gguf"), 2104932768,
         QStringLiteral("Qwen2.5 3B Instruct，不带思考模式，输出直接")},
        {QStringLiteral("Qwen/Qwen3-8B-GGUF"), QStringLiteral("Qwen3-8B-Q4_K_M.gguf"), 5027783488,
         QStringLiteral("Qwen3 8B，效果最好，需要约 8 GB 内存，生成较慢")},
    };
    return models;
}

QString directory(const QString &base)
{
    return QDir(base).filePath(QStringLiteral("llm"));
}

QString modelPath(const QString &file, const QString &base)
{
    const QString value = qEnvironmentVariable("LARK_LLM_MODEL");
    if (!value.isEmpty() && lastPathComponent(value) == file)
        return files::expandTilde(value);
    return directory(base) + u'/' + file;
}

bool isInstalled(const QString &file, const QString &base)
{
    if (file.isEmpty() || file.contains(u'/'))
        return false;
    return usableSize(QFileInfo(modelPath(file, base))).has_value();
}

QList<LocalLLMFile> installedFiles(const QString &base)
{
    QFileInfoList entries =
        QDir(directory(base))
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const QString fromEnvironment = environmentModel();
    if (!fromEnvironment.isEmpty())
        entries.append(QFileInfo(fromEnvironment));

    QList<LocalLLMFile> files;
    QSet<QString> taken;
    for (const QFileInfo &entry : entries) {
        const QString name = lastPathComponent(entry.filePath());
        if (pathExtension(name).toLower() != u"gguf")
            continue;
        const auto size = usableSize(entry);
        if (!size || taken.contains(name))
            continue;
        taken.insert(name);
        files.append(LocalLLMFile{name, *size});
    }

    // The order a file browser shows. Under the C locale Qt compares code
    // points, which puts "m10" before "m9"; English collation is the neutral
    // choice there.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(files.begin(), files.end(), [&collator](const LocalLLMFile &a, const LocalLLMFile &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return files;
}

QString downloadAddress(const QString &repo, const QString &file, const QString &hfEndpoint)
{
    QString endpoint = resolveHFEndpoint(hfEndpoint, QProcessEnvironment::systemEnvironment());
    while (endpoint.startsWith(u'/'))
        endpoint.remove(0, 1);
    while (endpoint.endsWith(u'/'))
        endpoint.chop(1);
    // A repository typed as "/owner//name/" still names owner/name; the hub
    // answers 404 to the doubled or trailing "/".
    QStringList segments;
    for (const QString &segment : repo.split(u'/', Qt::SkipEmptyParts))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(file));
    return endpoint + u'/' + segments.join(u'/') + QStringLiteral("/resolve/main/") + name;
}

QUrl downloadURL(const QString &repo, const QString &file, const QString &hfEndpoint)
{
    if (file.isEmpty() || repo.split(u'/', Qt::SkipEmptyParts).isEmpty())
        return QUrl();
    const QUrl url(downloadAddress(repo, file, hfEndpoint), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

QStringList serverSearchFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("LARK_LLAMA_DIR");
    if (!fromEnvironment.isEmpty())
        folders.append(fromEnvironment);
    // Our own packaging puts llama-server beside the executable, in the
    // application folder's "bin" (Voxlark.app/bin when installed by the
    // updater).
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
    // Then the user's PATH, absolute entries only: an empty or relative
    // entry means the working folder, and an executable found wherever the
    // application happened to be started is not ours to run.
    const QStringList path = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString &entry : path) {
        if (!QDir::isAbsolutePath(entry))
            continue;
        const QString clean = QDir::cleanPath(entry);
        if (!folders.contains(clean))
            folders.append(clean);
    }
    return folders;
}

std::optional<QString> serverDirectory(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QFileInfo server(QDir(folder).filePath(QStringLiteral("llama-server")));
        if (server.isFile() && server.isExecutable())
            return folder;
    }
    return std::nullopt;
}

std::optional<QString> serverDirectory()
{
    return serverDirectory(serverSearchFolders());
}

} // namespace LocalLLM
} // namespace lark

/*
 * Works on LLM profiles by id, not by position, so a selection survives changes to the list. Every
 * change is a lambda passed to AppState::updateConfig, and adding or removing returns the id to
 * select next. The model picker entries and the clear-text key check depend on their arguments
 * alone and touch no state.
 */
#include "state/ProfileEditing.h"

#include "state/AppState.h"

#include <QHostAddress>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace lark::ProfileEditing {

namespace {

QString freshID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

LLMProfile newCloudProfile(const QList<LLMProfile> &profiles)
{
    // Counted, not searched for a free number: after a removal two profiles
    // may share a name, which the ids keep apart.
    return LLMProfile(freshID(), QStringLiteral("档案 ") + QString::number(profiles.size() + 1), QString(), QString(),
                      QString());
}

LLMProfile newLocalProfile(const QList<LocalLLMFile> &localFiles)
{
    const QString file = localFiles.isEmpty() ? QString::fromUtf16(LocalLLM::defaultFile) : localFiles.first().name;
    return LocalLLM::profile(file, freshID());
}

namespace {

QString append(AppState &app, const LLMProfile &profile)
{
    app.updateConfig([&profile](AppConfig &config) { config.llmProfiles.append(profile); });
    return profile.id;
}

} // namespace

QString add(AppState &app)
{
    // The name is built from the list before the append: with two profiles present the new one is
    // "档案 3".
    return append(app, newCloudProfile(app.config().llmProfiles));
}

QString addLocal(AppState &app, const QList<LocalLLMFile> &localFiles)
{
    return append(app, newLocalProfile(localFiles));
}

std::optional<QString> remove(AppState &app, const std::optional<QString> &selected)
{
    if (selected) {
        const QString id = *selected;
        app.updateConfig([&id](AppConfig &config) {
            config.llmProfiles.removeIf([&id](const LLMProfile &p) { return p.id == id; });
        });
    }
    return firstID(app.config());
}

bool canRemove(const std::optional<QString> &selected)
{
    // Compares ids only; it does not check that a profile with this id still exists.
    return selected && *selected != QStringView(LocalLLM::profileID);
}

// The result points into the config's own list, so use it before the list changes and don't store
// it.
const LLMProfile *find(const AppConfig &config, const std::optional<QString> &id)
{
    if (!id)
        return nullptr;
    for (const LLMProfile &p : config.llmProfiles)
        if (p.id == *id)
            return &p;
    return nullptr;
}

std::optional<QString> firstID(const AppConfig &config)
{
    if (config.llmProfiles.isEmpty())
        return std::nullopt;
    return config.llmProfiles.first().id;
}

void edit(AppState &app, const QString &id, const std::function<void(LLMProfile &)> &change)
{
    // Checked first so that an unknown id does not trigger a config update that changes nothing.
    if (!find(app.config(), id))
        return;
    app.updateConfig([&](AppConfig &config) {
        for (LLMProfile &p : config.llmProfiles) {
            if (p.id == id) {
                change(p);
                // Leaves the lambda after the first match; later profiles with the same id stay as
                // they are.
                return;
            }
        }
    });
}

QList<LocalModelChoice> localModelChoices(const QString &model, const QList<LocalLLMFile> &localFiles,
                                          const std::function<QString(qint64)> &formatSize)
{
    QList<LocalModelChoice> choices;
    const bool listed = std::any_of(localFiles.cbegin(), localFiles.cend(),
                                    [&model](const LocalLLMFile &f) { return f.name == model; });
    // Keeps the profile's current value in the picker when its file is gone. With model a.gguf and
    // only b.gguf installed, the entries are "a.gguf（未安装）" and then b.gguf with its size.
    if (!listed)
        choices.append({model, model.isEmpty() ? QStringLiteral("未选择") : model + QStringLiteral("（未安装）")});
    for (const LocalLLMFile &f : localFiles)
        choices.append({f.name, f.name + QStringLiteral("（") + formatSize(f.size) + QStringLiteral("）")});
    return choices;
}

bool sendsKeyInClear(const LLMProfile &profile)
{
    if (profile.apiKey.isEmpty())
        return false;
    const QUrl url(profile.baseURL.trimmed());
    // Only a full http address counts: https, a missing scheme or an empty host gives no warning.
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    const QString host = url.host();
    // The leading dot matters: api.localhost is this machine, mylocalhost is not.
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host.endsWith(u".localhost", Qt::CaseInsensitive))
        return false;
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}

QString clearKeyWarning()
{
    return QStringLiteral("Base URL 不是加密连接（http://），API Key 会以明文发往这台服务器；请改用 https://，"
                          "或只在本机服务上使用 http://。");
}

} // namespace lark::ProfileEditing

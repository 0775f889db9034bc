#pragma once
// The whole persistent configuration, kept as "config.json" in the
// configuration folder. API keys are not part of the file: profiles carry them
// in memory only and the configuration store keeps them in the keyring.
#include "config/KeyShortcut.h"
#include "config/LLMProfile.h"
#include "config/ModuleConfig.h"
#include "config/ModuleKind.h"
#include "config/NewsFeed.h"
#include "config/PolishConfig.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

struct AppConfig {
    qint64 schemaVersion = 2;
    std::optional<QString> storageDirectory; // none: the default data root
    QStringList users;
    bool setupCompleted = false;
    std::optional<QString> currentUser;
    std::optional<QString> modelsDirectory; // none: "models" in the configuration folder
    QString downloadMirror;
    QString hfMirror;
    bool voiceProcessing = false;
    double fontSize = 26.0;
    bool showPinyin = false;
    bool recordingGlow = true;
    bool autoUpdate = true;
    QString bankIndexURL;
    QString topicIndexURL;
    ShortcutConfig shortcuts;
    PolishConfig polish;
    ReportConfig report;
    QList<NewsFeed> newsFeeds;
    QList<LLMProfile> llmProfiles;
    QMap<ModuleKind, ModuleConfig> modules;

    // Every default: the ten default feeds (fresh ids), the built-in local
    // profile and the default module map.
    AppConfig();

    static QString defaultBankIndexURL();
    static QString defaultTopicIndexURL();
    static QList<NewsFeed> defaultNewsFeeds();
    static QMap<ModuleKind, ModuleConfig> defaultModules();

    // Lenient: missing and null keys take their defaults, with the one-time
    // normalisations of older files. A present value of the wrong type,
    // anywhere inside, is a DecodeError for the whole configuration.
    static AppConfig fromJson(const QJsonObject &o);
    // Everything but the API keys; the three optional paths only when set.
    QJsonObject toJson() const;

    // The module's settings, or 5 minutes without a prompt when the map has
    // no entry (reading never changes the map).
    ModuleConfig operator[](ModuleKind kind) const;
    void setModule(ModuleKind kind, const ModuleConfig &config);

    // The profile a module, the polisher or the reports use: the one named by
    // the id when it exists, else the first profile, else none.
    std::optional<LLMProfile> profile(ModuleKind kind) const;
    std::optional<LLMProfile> polishProfile() const;
    std::optional<LLMProfile> reportProfile() const;

    friend bool operator==(const AppConfig &, const AppConfig &) = default;
};

size_t qHash(const AppConfig &c, size_t seed = 0) noexcept;

} // namespace lark

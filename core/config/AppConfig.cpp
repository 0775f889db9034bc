/*
 * Turns the settings into JSON and back, supplies their defaults and finds the language-model
 * profile a feature uses. Loading starts from a default-constructed object, overwrites it key by
 * key, then repairs the profile list and lays the stored modules over the default ones. That
 * repair guarantees the built-in local profile, so after loading the profile lookups have at least
 * one candidate. A new persistent field has to be handled in reading, writing and the hash alike.
 */
#include "config/AppConfig.h"

#include "config/AssetServer.h"
#include "config/BuiltinProfile.h"
#include "config/DefaultPrompts.h"
#include "util/Json.h"

namespace lark {

namespace {

// The older name of the built-in model, before files carried the quantisation.
const QString kOlderBuiltinModel = QStringLiteral("MiniCPM5-2B");

// An id that matches nothing falls back like no id at all, so a reference to a deleted profile
// still resolves. With profiles A and B, id "B" gives B, while "X" or no id gives A; the list
// order therefore matters. The result is a copy, so changing it leaves the list alone.
std::optional<LLMProfile> pick(const QList<LLMProfile> &profiles, const std::optional<QString> &id)
{
    if (id) {
        for (const LLMProfile &p : profiles)
            if (p.id == *id)
                return p;
    }
    if (profiles.isEmpty())
        return std::nullopt;
    return profiles.first();
}

// Brings a freshly read list into the shape the lookups rely on: the built-in profile exists and
// local profiles name a model file. A second run changes nothing, so a list saved in this shape
// loads unmodified.
void normaliseProfiles(QList<LLMProfile> &profiles)
{
    const QString builtinID = QString::fromUtf16(LocalLLM::profileID);
    const bool hasBuiltin =
        std::any_of(profiles.cbegin(), profiles.cend(), [&](const LLMProfile &p) { return p.id == builtinID; });
    // Appending leaves the user's first profile as the fallback in pick(); the built-in one takes
    // that role when the list was empty.
    if (!hasBuiltin)
        profiles.append(LocalLLM::profile());
    for (LLMProfile &p : profiles) {
        if (!p.local)
            continue;
        // The older name is tested before the suffix rule, which would otherwise make it
        // "MiniCPM5-2B.gguf" instead of the default file. Other names just gain a missing
        // extension: "foo" becomes "foo.gguf", while "Foo.GGUF" stays, since the test runs on a
        // lower-case copy.
        if (p.model.isEmpty() || p.model == kOlderBuiltinModel)
            p.model = QString::fromUtf16(LocalLLM::defaultFile);
        else if (!p.model.toLower().endsWith(QStringLiteral(".gguf")))
            p.model += QStringLiteral(".gguf");
    }
}

// A stored entry replaces the default for its kind as a whole; fields are not merged here. A file
// that holds only "retell" settings thus keeps the default read-aloud and diary entries.
QMap<ModuleKind, ModuleConfig> readModules(const QJsonObject &o)
{
    QMap<ModuleKind, ModuleConfig> modules = AppConfig::defaultModules();
    const std::optional<QJsonObject> stored = json::readOptionalObject(o, u"modules");
    if (!stored)
        return modules;
    // Every stored entry must be a valid module record, even under a key that
    // names no module; only the known kinds replace their defaults.
    QMap<QString, ModuleConfig> decoded;
    for (auto it = stored->begin(); it != stored->end(); ++it)
        decoded.insert(it.key(), ModuleConfig::fromJson(json::toObject(it.value(), it.key())));
    for (ModuleKind kind : moduleKind::allCases()) {
        const auto entry = decoded.constFind(moduleKind::rawValue(kind));
        if (entry != decoded.constEnd())
            modules.insert(kind, *entry);
    }
    return modules;
}

} // namespace

// Fields not listed take the initial values from the header. fromJson() starts from this object,
// so whatever it does not overwrite keeps these values.
AppConfig::AppConfig()
    : bankIndexURL(defaultBankIndexURL()), topicIndexURL(defaultTopicIndexURL()),
      newsFeeds(defaultNewsFeeds()), llmProfiles{LocalLLM::profile()}, modules(defaultModules())
{}

QString AppConfig::defaultBankIndexURL()
{
    return assetServerURL() + QStringLiteral("/banks/collections.json");
}

QString AppConfig::defaultTopicIndexURL()
{
    return assetServerURL() + QStringLiteral("/banks/topics/collections.json");
}

QList<NewsFeed> AppConfig::defaultNewsFeeds()
{
    const QString chinaNews = QStringLiteral("https://www.chinanews.com.cn");
    return {
        NewsFeed(QStringLiteral("少数派"), QStringLiteral("https://sspai.com/feed")),
        NewsFeed(QStringLiteral("IT之家"), QStringLiteral("https://www.ithome.com/rss/")),
        NewsFeed(QStringLiteral("中新网·时政新闻"), chinaNews + QStringLiteral("/rss/china.xml")),
        NewsFeed(QStringLiteral("中新网·国际新闻"), chinaNews + QStringLiteral("/rss/world.xml")),
        NewsFeed(QStringLiteral("中新网·社会新闻"), chinaNews + QStringLiteral("/rss/society.xml")),
        NewsFeed(QStringLiteral("中新网·财经新闻"), chinaNews + QStringLiteral("/rss/finance.xml")),
        NewsFeed(QStringLiteral("中新网·生活"), chinaNews + QStringLiteral("/rss/life.xml")),
        NewsFeed(QStringLiteral("中新网·健康"), chinaNews + QStringLiteral("/rss/jk.xml")),
        NewsFeed(QStringLiteral("中新网·文娱新闻"), chinaNews + QStringLiteral("/rss/culture.xml")),
        NewsFeed(QStringLiteral("中新网·体育新闻"), chinaNews + QStringLiteral("/rss/sports.xml")),
    };
}

QMap<ModuleKind, ModuleConfig> AppConfig::defaultModules()
{
    return {
        {ModuleKind::readAloud, ModuleConfig(5)},
        {ModuleKind::retell, ModuleConfig(5, DefaultPrompts::retell())},
        {ModuleKind::diary, ModuleConfig(10, DefaultPrompts::diary())},
    };
}

AppConfig AppConfig::fromJson(const QJsonObject &o)
{
    AppConfig c;
    // A file without a version is older than version 2; the decoded value is
    // always the current version, which the next save writes.
    const std::optional<qint64> fileVersion = json::readOptionalInt(o, u"schemaVersion");
    c.schemaVersion = 2;
    c.storageDirectory = json::readOptionalString(o, u"storageDirectory");
    c.users = json::readStringList(o, u"users", {});
    c.currentUser = json::readOptionalString(o, u"currentUser");
    // The fallback looks at users and currentUser, so both must be read first. A file without this
    // key but with one user counts as set up; one with neither a user list nor a current user does
    // not.
    c.setupCompleted = json::readBool(o, u"setupCompleted", c.currentUser.has_value() || !c.users.isEmpty());
    c.modelsDirectory = json::readOptionalString(o, u"modelsDirectory");
    c.downloadMirror = json::readString(o, u"downloadMirror", QString());
    c.hfMirror = json::readString(o, u"hfMirror", QString());
    // Older files turned voice processing on by default, where it damaged
    // recordings; those files start with it off once. Their value is not even
    // looked at.
    if (fileVersion && *fileVersion >= 2)
        c.voiceProcessing = json::readBool(o, u"voiceProcessing", false);
    c.fontSize = json::readDouble(o, u"fontSize", 26.0);
    c.showPinyin = json::readBool(o, u"showPinyin", false);
    c.recordingGlow = json::readBool(o, u"recordingGlow", true);
    c.autoUpdate = json::readBool(o, u"autoUpdate", true);
    c.bankIndexURL = json::readString(o, u"bankIndexURL", defaultBankIndexURL());
    c.topicIndexURL = json::readString(o, u"topicIndexURL", defaultTopicIndexURL());
    if (auto shortcuts = json::readOptionalObject(o, u"shortcuts"))
        c.shortcuts = ShortcutConfig::fromJson(*shortcuts);
    if (auto polish = json::readOptionalObject(o, u"polish"))
        c.polish = PolishConfig::fromJson(*polish);
    if (auto report = json::readOptionalObject(o, u"report"))
        c.report = ReportConfig::fromJson(*report);
    // A stored list replaces the default feeds that the constructor put in, rather than adding to
    // them.
    if (json::has(o, u"newsFeeds"))
        c.newsFeeds = NewsFeed::listFromJson(o.value(u"newsFeeds"), u"newsFeeds");
    // The constructor already placed the built-in profile here. Without clearing, it would come
    // before the stored ones, become the fallback for unknown ids and appear twice when the file
    // holds it too.
    c.llmProfiles.clear();
    if (auto profiles = json::readOptionalArray(o, u"llmProfiles"))
        for (const QJsonValue &p : *profiles)
            c.llmProfiles.append(LLMProfile::fromJson(json::toObject(p, u"llmProfiles")));
    normaliseProfiles(c.llmProfiles);
    c.modules = readModules(o);
    return c;
}

QJsonObject AppConfig::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    json::putOptional(o, QStringLiteral("storageDirectory"), storageDirectory);
    o.insert(QStringLiteral("users"), QJsonArray::fromStringList(users));
    o.insert(QStringLiteral("setupCompleted"), setupCompleted);
    json::putOptional(o, QStringLiteral("currentUser"), currentUser);
    json::putOptional(o, QStringLiteral("modelsDirectory"), modelsDirectory);
    o.insert(QStringLiteral("downloadMirror"), downloadMirror);
    o.insert(QStringLiteral("hfMirror"), hfMirror);
    o.insert(QStringLiteral("voiceProcessing"), voiceProcessing);
    o.insert(QStringLiteral("fontSize"), fontSize);
    o.insert(QStringLiteral("showPinyin"), showPinyin);
    o.insert(QStringLiteral("recordingGlow"), recordingGlow);
    o.insert(QStringLiteral("autoUpdate"), autoUpdate);
    // Both addresses are written even when they equal the defaults, so a later change of the
    // default address does not reach a configuration that has been saved before.
    o.insert(QStringLiteral("bankIndexURL"), bankIndexURL);
    o.insert(QStringLiteral("topicIndexURL"), topicIndexURL);
    o.insert(QStringLiteral("shortcuts"), shortcuts.toJson());
    o.insert(QStringLiteral("polish"), polish.toJson());
    o.insert(QStringLiteral("report"), report.toJson());
    o.insert(QStringLiteral("newsFeeds"), NewsFeed::listToJson(newsFeeds));
    QJsonArray profiles;
    for (const LLMProfile &p : llmProfiles)
        profiles.append(p.toJson());
    o.insert(QStringLiteral("llmProfiles"), profiles);
    QJsonObject moduleObject;
    // The keys come from the same rawValue() that readModules() looks them up with, which keeps
    // the two directions in step.
    for (auto it = modules.cbegin(); it != modules.cend(); ++it)
        moduleObject.insert(moduleKind::rawValue(it.key()), it.value().toJson());
    o.insert(QStringLiteral("modules"), moduleObject);
    return o;
}

ModuleConfig AppConfig::operator[](ModuleKind kind) const
{
    return modules.value(kind, ModuleConfig(5));
}

void AppConfig::setModule(ModuleKind kind, const ModuleConfig &config)
{
    modules.insert(kind, config);
}

std::optional<LLMProfile> AppConfig::profile(ModuleKind kind) const
{
    return pick(llmProfiles, (*this)[kind].llmProfileID);
}

std::optional<LLMProfile> AppConfig::polishProfile() const
{
    return pick(llmProfiles, polish.llmProfileID);
}

std::optional<LLMProfile> AppConfig::reportProfile() const
{
    return pick(llmProfiles, report.llmProfileID);
}

// Covers the fields that the defaulted comparison covers, so equal configurations hash alike. An
// optional goes in as a flag plus a value: without the flag, an unset directory and one set to an
// empty string would hash the same.
size_t qHash(const AppConfig &c, size_t seed) noexcept
{
    seed = qHashMulti(seed, c.schemaVersion, c.storageDirectory.has_value(), c.storageDirectory.value_or(QString()),
                      c.users, c.setupCompleted, c.currentUser.has_value(), c.currentUser.value_or(QString()),
                      c.modelsDirectory.has_value(), c.modelsDirectory.value_or(QString()), c.downloadMirror,
                      c.hfMirror, c.voiceProcessing, c.fontSize, c.showPinyin, c.recordingGlow, c.autoUpdate);
    seed = qHashMulti(seed, c.bankIndexURL, c.topicIndexURL, c.shortcuts, c.polish, c.report);
    seed = qHashRange(c.newsFeeds.cbegin(), c.newsFeeds.cend(), seed);
    seed = qHashRange(c.llmProfiles.cbegin(), c.llmProfiles.cend(), seed);
    // QMap iterates in key order, so the order in which modules were inserted does not affect the
    // hash.
    for (auto it = c.modules.cbegin(); it != c.modules.cend(); ++it)
        seed = qHashMulti(seed, static_cast<int>(it.key()), it.value());
    return seed;
}

} // namespace lark

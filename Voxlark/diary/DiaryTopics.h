#pragma once
// The page's own topic state: the online topic sets loaded from the cache or
// downloaded, the open category, the download under way and its last
// failure. It outlives the topic picker (mode switches keep it) and dies
// with the page. Downloads time out when the server stalls, so "刷新话题"
// never spins forever.
#include "content/TopicSet.h"
#include "content/URLImportDownload.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lark {

class AppState;
class DiarySession;

struct TopicCategory {
    QString title;
    QStringList titles;
    bool numbered = false;

    friend bool operator==(const TopicCategory &, const TopicCategory &) = default;
};

class DiaryTopics : public QObject {
    Q_OBJECT
public:
    static inline const QString builtInTitle = QStringLiteral("普通话测试 · 命题说话");

    DiaryTopics(AppState &app, DiarySession &session, QObject *parent = nullptr);

    // Online sections: categories in order of first appearance, each title
    // listed once overall and never when it is a built-in topic.
    static QList<TopicCategory> onlineSections(const QList<TopicSet> &sets);
    // The built-in category, then the online sections.
    QList<TopicCategory> categories() const;
    // The open category, when it still exists.
    std::optional<TopicCategory> openCategoryEntry() const;

    const QList<TopicSet> &onlineSets() const { return m_onlineSets; }
    const std::optional<QString> &openCategory() const { return m_openCategory; }
    void setOpenCategory(std::optional<QString> title);
    bool isRefreshing() const { return m_refreshing; }
    const std::optional<QString> &topicError() const { return m_topicError; }
    const QString &newTopic() const { return m_newTopic; }
    void setNewTopic(const QString &text);

    // A topic for the random button: from the open category or all of them,
    // never the current topic.
    QString randomTopic() const;
    // Uses the custom topic and starts the take; nothing for a blank one.
    void startCustom();
    // Downloads the topic sets again.
    QCoro::Task<void> refreshTopics();
    // The picker came on screen: cached sets, or a download when there are none.
    QCoro::Task<void> load();

    // The limits of topic downloads (tests shorten the stall time-out).
    void setLimits(URLImportLimits limits) { m_limits = limits; }

signals:
    void changed();

private:
    QUrl indexURL() const;
    QString cacheDirectory() const;

    AppState &m_app;
    DiarySession &m_session;
    // Shared with running downloads, which keep it alive past the page.
    std::shared_ptr<QNetworkAccessManager> m_network;
    URLImportLimits m_limits;
    QList<TopicSet> m_onlineSets;
    std::optional<QString> m_openCategory;
    bool m_refreshing = false;
    std::optional<QString> m_topicError;
    QString m_newTopic;
};

} // namespace lark

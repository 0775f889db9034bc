/*
 * Holds the state behind the topic browser and merges the built-in topics with the downloaded
 * sets. load shows the cached sets first and goes on to refreshTopics only when there are none.
 * Categories are put together afresh on each call, so they follow the current sets, and changed()
 * tells the views to read again. Typing is the exception: setNewTopic stores the text silently.
 */
#include "diary/DiaryTopics.h"

#include "content/TopicBuiltins.h"
#include "content/TopicCatalog.h"
#include "sessions/Detach.h"
#include "sessions/DiarySession.h"
#include "state/AppState.h"
#include "storage/ConfigStore.h"
#include "util/LarkError.h"

#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSet>

namespace lark {

DiaryTopics::DiaryTopics(AppState &app, DiarySession &session, QObject *parent)
    : QObject(parent), m_app(app), m_session(session),
      m_network(new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); })
{}

QList<TopicCategory> DiaryTopics::onlineSections(const QList<TopicSet> &sets)
{
    // Starting from the built-in titles keeps them out of the online sections. A title in several
    // sets stays where it appears first, and a section is created only for an unseen title, so
    // none is empty.
    QSet<QString> seen(SpeakTopics::all().cbegin(), SpeakTopics::all().cend());
    QList<TopicCategory> sections;
    for (const TopicSet &set : sets) {
        for (const TopicItem &item : set.items) {
            if (seen.contains(item.title))
                continue;
            seen.insert(item.title);
            auto it = std::find_if(sections.begin(), sections.end(),
                                   [&](const TopicCategory &c) { return c.title == item.category; });
            if (it == sections.end()) {
                sections.append(TopicCategory{item.category, {}, false});
                // Appending may move the list's storage, so the iterator is taken again.
                it = sections.end() - 1;
            }
            it->titles.append(item.title);
        }
    }
    return sections;
}

QList<TopicCategory> DiaryTopics::categories() const
{
    QList<TopicCategory> all{TopicCategory{builtInTitle, SpeakTopics::all(), true}};
    all.append(onlineSections(m_onlineSets));
    return all;
}

std::optional<TopicCategory> DiaryTopics::openCategoryEntry() const
{
    if (!m_openCategory)
        return std::nullopt;
    for (const TopicCategory &c : categories())
        if (c.title == *m_openCategory)
            return c;
    // A category that disappeared after a refresh counts as not open, which brings the grid back.
    return std::nullopt;
}

void DiaryTopics::setOpenCategory(std::optional<QString> title)
{
    if (title == m_openCategory)
        return;
    m_openCategory = std::move(title);
    emit changed();
}

void DiaryTopics::setNewTopic(const QString &text)
{
    m_newTopic = text;
}

QString DiaryTopics::randomTopic() const
{
    QStringList pool;
    if (const auto open = openCategoryEntry())
        pool = open->titles;
    else
        for (const TopicCategory &c : categories())
            pool += c.titles;
    const QString current = m_session.topic();
    // Leaving out the current topic avoids drawing it twice in a row. If it was the category's
    // only title, the pool is empty and the built-in draw takes over.
    pool.removeAll(current);
    if (!pool.isEmpty())
        return pool.at(QRandomGenerator::global()->bounded(pool.size()));
    return SpeakTopics::random(current);
}

void DiaryTopics::startCustom()
{
    const QString topic = m_newTopic.trimmed();
    if (topic.isEmpty())
        return;
    // The topic is set before the take starts, and the typed text is cleared so the field empties.
    m_session.setTopic(topic);
    m_newTopic.clear();
    emit changed();
    detach(m_session.start());
}

QString DiaryTopics::cacheDirectory() const
{
    const QString configured = m_app.services().configDirectory;
    return configured.isEmpty() ? ConfigStore::defaultDirectory() : configured;
}

QUrl DiaryTopics::indexURL() const
{
    QString text = m_app.config().topicIndexURL.trimmed();
    if (text.isEmpty())
        text = AppConfig::defaultTopicIndexURL();
    const QUrl url(text, QUrl::StrictMode);
    // Text such as "topics.json" parses as a relative URL but has no scheme or host, so the
    // catalogue's default is used.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return TopicCatalog::defaultIndexURL();
    return url;
}

QCoro::Task<void> DiaryTopics::refreshTopics()
{
    QPointer<DiaryTopics> self(this);
    m_refreshing = true;
    m_topicError.reset();
    emit changed();
    const TopicCatalog catalog(cacheDirectory(), indexURL(), m_limits);
    // This copy lives in the coroutine, so the download does not depend on the object surviving
    // the wait.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    std::optional<QList<TopicSet>> sets;
    std::optional<QString> failure;
    try {
        QList<TopicSet> got = co_await catalog.refresh(network.get());
        sets = std::move(got);
    } catch (const LarkError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("话题下载失败");
    }
    // The page may have closed while the download ran.
    if (!self)
        co_return;
    // A failed download keeps the sets already shown and only reports the error.
    if (sets)
        m_onlineSets = std::move(*sets);
    else
        m_topicError = failure;
    m_refreshing = false;
    emit changed();
}

QCoro::Task<void> DiaryTopics::load()
{
    QPointer<DiaryTopics> self(this);
    const TopicCatalog catalog(cacheDirectory(), indexURL(), m_limits);
    m_onlineSets = catalog.loadCached();
    emit changed();
    if (m_onlineSets.isEmpty())
        co_await refreshTopics();
    Q_UNUSED(self);
}

} // namespace lark

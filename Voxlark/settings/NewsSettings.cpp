/*
 * Shows the configured news feeds as editable rows and writes each edit straight to the
 * configuration. The add button, the line edits and the remove buttons change only the feed list
 * in AppState; sync() then runs on the Config notification and creates, moves, refreshes or drops
 * rows to match. Rows are kept in a map by feed id, which ties a widget to its feed while
 * positions change.
 */
#include "settings/NewsSettings.h"

#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "widgets/FollowField.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace lark {

NewsSettings::NewsSettings(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("newsSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    QFormLayout *section = form->addSection(QStringLiteral("RSS / Atom"));
    auto *rowsBox = new QWidget;
    // This layout holds feed rows and nothing else, so a position in it can be compared with a
    // position in the feed list. The add button sits outside it for that reason.
    m_rows = new QVBoxLayout(rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    section->addRow(rowsBox);
    auto *add = new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("添加新闻源"));
    add->setObjectName(QStringLiteral("addFeed"));
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    section->addRow(addRow);
    section->addRow(
        SettingsForm::caption(QStringLiteral("名称会显示在新闻卡片上，选段时可以按名称筛选；名称留空时用网址域名。")));

    connect(add, &QPushButton::clicked, this, [this] {
        NewsFeed feed{QString(), QString()};
        // The id is what rows and edits are matched by, so a new feed needs its own before it
        // enters the list. Name and address start empty.
        feed.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_app.updateConfig([feed](AppConfig &config) { config.newsFeeds.append(feed); });
    });

    sync();
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            sync();
    });
}

// Walks the configuration rather than the map, because QMap iterates in key order and would return
// the rows sorted by id. A feed that has no row yet is left out.
QList<NewsSettings::Row> NewsSettings::rows() const
{
    QList<Row> result;
    for (const NewsFeed &feed : m_app.config().newsFeeds)
        if (m_byID.contains(feed.id))
            result << m_byID.value(feed.id);
    return result;
}

// Creates the widgets and their connections only. The box has no parent yet and the fields are
// empty; sync() places the box in the layout and fills in the texts.
NewsSettings::Row NewsSettings::makeRow(const QString &id)
{
    Row row;
    row.box = new QWidget;
    auto *layout = new QHBoxLayout(row.box);
    layout->setContentsMargins(0, 0, 0, 0);
    row.name = new QLineEdit;
    row.name->setObjectName(QStringLiteral("feedName"));
    row.name->setPlaceholderText(QStringLiteral("名称"));
    row.name->setFixedWidth(110);
    row.url = new QLineEdit;
    row.url->setObjectName(QStringLiteral("feedURL"));
    row.url->setPlaceholderText(QStringLiteral("网址"));
    row.url->setFont(Theme::monoFont(larkBody().pixelSize()));
    row.remove = new QToolButton;
    row.remove->setObjectName(QStringLiteral("removeFeed"));
    row.remove->setIcon(Icons::icon(QStringLiteral("minus.circle"), ScorePalette::record.ink()));
    row.remove->setAutoRaise(true);
    row.remove->setToolTip(QStringLiteral("删除"));
    layout->addWidget(row.name);
    layout->addWidget(row.url, 1);
    layout->addWidget(row.remove);

    // Every edit finds its feed by id: the row's place in the list may change.
    connect(row.name, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        m_app.updateConfig([&id, &text](AppConfig &config) {
            for (NewsFeed &feed : config.newsFeeds)
                if (feed.id == id)
                    feed.name = text;
        });
    });
    connect(row.url, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        m_app.updateConfig([&id, &text](AppConfig &config) {
            for (NewsFeed &feed : config.newsFeeds)
                if (feed.id == id)
                    feed.url = text;
        });
    });
    connect(row.remove, &QToolButton::clicked, this, [this, id] {
        m_app.updateConfig([&id](AppConfig &config) {
            // Removes by id and leaves the widgets alone; sync() takes the row away when it finds
            // the id gone.
            config.newsFeeds.removeIf([&id](const NewsFeed &feed) { return feed.id == id; });
        });
    });
    return row;
}

void NewsSettings::sync()
{
    const QList<NewsFeed> &feeds = m_app.config().newsFeeds;
    QSet<QString> present;
    for (const NewsFeed &feed : feeds)
        present.insert(feed.id);
    // First pass: drop rows whose feed no longer exists. The iterator advances by hand because
    // erase() already returns the next entry.
    for (auto it = m_byID.begin(); it != m_byID.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted later: the click that removed the row is still being delivered.
        it->box->hide();
        it->box->deleteLater();
        it = m_byID.erase(it);
    }
    int index = 0;
    QSet<QString> placed;
    for (const NewsFeed &feed : feeds) {
        if (placed.contains(feed.id))
            continue; // a hand-edited file may repeat an id: one row for it
        placed.insert(feed.id);
        // Existing rows are reused, so the field being typed in survives the configuration change
        // that its own keystroke causes.
        if (!m_byID.contains(feed.id))
            m_byID.insert(feed.id, makeRow(feed.id));
        const Row &row = m_byID[feed.id];
        // Only rows out of place are moved. With rows A B C and feeds C A B, C is found at 2
        // instead of 0 and moved to the front, after which A and B already match. A new row has
        // index -1 and is always inserted. A hidden row awaiting deletion still counts in the
        // layout, so the live rows are moved ahead of it.
        if (m_rows->indexOf(row.box) != index) {
            m_rows->removeWidget(row.box);
            m_rows->insertWidget(index, row.box);
        }
        followField(row.name, feed.name);
        followField(row.url, feed.url);
        ++index;
    }
}

} // namespace lark

/*
 * Builds the topic picker and keeps it in step with two sources: the DiaryTopics state (typed
 * topic, open category, error) and the session's topic. User actions write to those objects, and
 * their change notices come back through the handlers in wireTopics, which redraw the widgets.
 * Selection therefore travels both ways between the list and the session, so code that changes the
 * list itself blocks its signals first. The browser has two pages whose order of creation matters:
 * 0 is the category grid, 1 the open category's list.
 */
#include "diary/DiaryTopicPicker.h"

#include "diary/DiaryTopics.h"
#include "sessions/Detach.h"
#include "sessions/DiarySession.h"
#include "state/AppState.h"
#include "widgets/CardStyle.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/StyledRunsView.h"
#include "widgets/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

QFont titleFont(double size)
{
    QFont f = Theme::sansFont(size);
    f.setWeight(QFont::Bold);
    return f;
}

} // namespace

StyledRuns DiaryTopicPicker::currentTopicText(const QString &topic)
{
    return {StyledRun{QStringLiteral("当前题目："), ScorePalette::accent.ink()}, StyledRun{topic}};
}

int DiaryTopicPicker::gridColumns(int width)
{
    // n cells need 180n + 12(n - 1) pixels, which is 192n - 12, so adding one gap to the width
    // lets a plain division count them. A width of 372 gives 384 / 192 = 2 columns, while 371
    // gives 1. The lower bound of 1 keeps rebuildGrid from dividing by zero.
    return std::max(1, (width + 12) / (180 + 12));
}

void DiaryTopicPicker::buildIntro(QVBoxLayout *column)
{
    column->addWidget(InkLabel::paragraph(QStringLiteral("命题说话"), larkTitle2Bold(), Ink{}, this));
    auto *instruction =
        InkLabel::paragraph(QStringLiteral("选一个题目（或随机抽题），围绕它连续说满 ") + QString::number(3)
                                + QStringLiteral(" 分钟：先点题，再说经过和细节，最后收束。"),
                            larkBody(), Ink{Tone::secondary}, this);
    column->addWidget(instruction);

    // "当前题目：" in the accent colour, the topic in the text colour.
    m_current = new StyledRunsView(this);
    m_current->setObjectName(QStringLiteral("currentTopic"));
    m_current->setFont(titleFont(20));
    m_current->setWordWrap(true);
    column->addWidget(m_current);
    // Starts empty; refreshTopicLines fills it and shows it only while there is an error.
    m_error = InkLabel::paragraph(QString(), larkBody(), ScorePalette::record.ink(), this);
    m_error->setObjectName(QStringLiteral("topicError"));
    column->addWidget(m_error);
}

void DiaryTopicPicker::buildCustomRow(QVBoxLayout *column)
{
    auto *customRow = new QHBoxLayout;
    m_custom = new QLineEdit(this);
    m_custom->setObjectName(QStringLiteral("customTopic"));
    m_custom->setPlaceholderText(QStringLiteral("自定义题目"));
    m_custom->setMaximumWidth(360);
    m_custom->setText(m_topics.newTopic());
    m_startCustom = new QPushButton(QStringLiteral("用这个题目开始口述"), this);
    m_startCustom->setObjectName(QStringLiteral("startCustom"));
    customRow->addWidget(m_custom, 1);
    customRow->addWidget(m_startCustom);
    customRow->addStretch(0);
    column->addLayout(customRow);
}

void DiaryTopicPicker::buildCategoryGrid()
{
    // Must run before buildListPage, which parents its page to this stack. The grid is added first
    // and so gets index 0, the number rebuildBrowser and resizeEvent rely on.
    m_browser = new QStackedWidget(this);
    auto *gridScroll = new QScrollArea(m_browser);
    gridScroll->setObjectName(QStringLiteral("categoryGrid"));
    gridScroll->setFrameShape(QFrame::NoFrame);
    // The host follows the viewport's width, so the column stretches set in rebuildGrid can share
    // out the whole row.
    gridScroll->setWidgetResizable(true);
    m_gridHost = new QWidget;
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    gridScroll->setWidget(m_gridHost);
    m_browser->addWidget(gridScroll);
}

QToolButton *DiaryTopicPicker::buildListPage()
{
    m_listPage = new QWidget(m_browser);
    m_listPage->setObjectName(QStringLiteral("openCategory"));
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *back = new QToolButton(m_listPage);
    back->setObjectName(QStringLiteral("allCategories"));
    back->setText(QStringLiteral("全部分类"));
    back->setIcon(Icons::icon(QStringLiteral("chevron.left")));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_listTitle = InkLabel::paragraph(QString(), larkHeading(), Ink{}, m_listPage);
    m_listTitle->setWordWrap(false);
    m_listTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_listCount = InkLabel::paragraph(QString(), larkMeta(), Ink{Tone::secondary}, m_listPage);
    m_listCount->setWordWrap(false);
    header->addWidget(back);
    header->addWidget(m_listTitle);
    // The count takes the spare width, which keeps the title next to the back button.
    header->addWidget(m_listCount, 1);
    listColumn->addLayout(header);
    m_list = new QListWidget(m_listPage);
    m_list->setObjectName(QStringLiteral("topicList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFont(Theme::sansFont(m_app.config().fontSize));
    m_list->setStyleSheet(QStringLiteral("QListWidget { border-radius: 10px; } QListWidget::item { padding: 4px 0; }"));
    listColumn->addWidget(m_list, 1);
    m_browser->addWidget(m_listPage);
    return back;
}

void DiaryTopicPicker::wireTopics(QToolButton *back)
{
    // textEdited fires for typing but not for setText, so writing the field from code does not
    // come back here. setNewTopic emits no change, so the button's state is updated in this
    // handler.
    connect(m_custom, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_topics.setNewTopic(text);
        m_startCustom->setEnabled(!text.trimmed().isEmpty());
    });
    connect(m_custom, &QLineEdit::returnPressed, this, [this] { m_topics.startCustom(); });
    connect(m_startCustom, &QPushButton::clicked, this, [this] { m_topics.startCustom(); });
    connect(back, &QToolButton::clicked, this, [this] { m_topics.setOpenCategory(std::nullopt); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // The topic is read from the item's data, not its text, because a numbered list shows "3.
        // " before the title. With nothing selected the session's topic becomes empty.
        const auto selected = m_list->selectedItems();
        m_session.setTopic(selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString());
    });
    connect(&m_topics, &DiaryTopics::changed, this, [this] {
        // The field is rewritten only when it differs, for example after startCustom has cleared
        // the topic. Setting the same text again would move the cursor to the end.
        if (m_custom->text() != m_topics.newTopic()) {
            const QSignalBlocker block(m_custom);
            m_custom->setText(m_topics.newTopic());
        }
        m_startCustom->setEnabled(!m_topics.newTopic().trimmed().isEmpty());
        refreshTopicLines();
        rebuildBrowser();
    });
    observe(&m_session, this, [this](DiarySession::Field field) {
        // The topic can also change from outside the list, as with a custom topic, so the
        // highlighted row has to be matched again.
        if (field == DiarySession::Field::Topic) {
            refreshTopicLines();
            syncSelection();
        }
    });
}

void DiaryTopicPicker::refreshTopicLines()
{
    const QString topic = m_session.topic();
    m_current->setVisible(!topic.isEmpty());
    m_current->setStyledRuns(currentTopicText(topic));
    m_error->setVisible(m_topics.topicError().has_value());
    m_error->setText(m_topics.topicError().value_or(QString()));
}

void DiaryTopicPicker::rebuildBrowser()
{
    const auto open = m_topics.openCategoryEntry();
    if (!open) {
        // Forgetting the shown category makes the list fill again the next time one is opened,
        // even if it is the same one.
        m_shownCategory.clear();
        m_shownCategoryTitles.clear();
        rebuildGrid();
        m_browser->setCurrentIndex(0);
        return;
    }
    m_browser->setCurrentIndex(1);
    // Change notices also arrive for unrelated reasons, such as an error being reset. When title
    // and topics are the same the list is left alone, which keeps its scroll position and
    // selection.
    if (open->title == m_shownCategory && open->titles == m_shownCategoryTitles)
        return;
    m_shownCategory = open->title;
    m_shownCategoryTitles = open->titles;
    m_listTitle->setText(open->title);
    m_listCount->setText(QString::number(open->titles.size()) + QStringLiteral(" 题"));
    // Clearing a list with a selected row would otherwise signal an empty selection and wipe the
    // session's topic. The selection is restored from the session once the rows are in.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (int i = 0; i < open->titles.size(); ++i) {
        const QString &title = open->titles[i];
        auto *item =
            new QListWidgetItem(open->numbered ? QString::number(i + 1) + QStringLiteral(". ") + title : title);
        item->setData(Qt::UserRole, title);
        m_list->addItem(item);
    }
    syncSelection();
}

DiaryTopicPicker::DiaryTopicPicker(AppState &app, DiarySession &session, DiaryTopics &topics, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(session), m_topics(topics)
{
    setObjectName(QStringLiteral("topicPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    buildIntro(column);
    buildCustomRow(column);
    buildCategoryGrid();
    QToolButton *back = buildListPage();
    column->addWidget(m_browser, 1);

    // The handlers only react to later changes, so the button, the topic lines and the browser are
    // each brought up to date once below. All widgets must exist by this point.
    wireTopics(back);
    m_startCustom->setEnabled(!topics.newTopic().trimmed().isEmpty());
    refreshTopicLines();
    rebuildBrowser();
    // The cached sets, or a first download, each time the picker appears.
    QTimer::singleShot(0, this, [this] { detach(m_topics.load()); });
}

void DiaryTopicPicker::syncSelection()
{
    // Blocked so that clearing and selecting rows here does not write a topic back to the session.
    // A custom topic that is not in the list would otherwise be replaced by an empty one.
    const QSignalBlocker block(m_list);
    m_list->clearSelection();
    const QString topic = m_session.topic();
    if (topic.isEmpty())
        return;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(Qt::UserRole).toString() == topic) {
            m_list->item(i)->setSelected(true);
            // Moves the keyboard position to the selected row without touching the selection just
            // made.
            m_list->setCurrentRow(i, QItemSelectionModel::NoUpdate);
            break;
        }
    }
}

void DiaryTopicPicker::rebuildGrid()
{
    // Taking an item out of the layout does not delete its widget, so the card and its layout item
    // are deleted separately.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<TopicCategory> categories = m_topics.categories();
    const int columns = gridColumns(std::max(200, width()));
    // Remembered so that resizeEvent can tell whether a new width really changes the layout.
    m_gridColumns = columns;
    for (int i = 0; i < categories.size(); ++i) {
        const TopicCategory &c = categories[i];
        auto *card = new CardButton(m_gridHost);
        card->setObjectName(QStringLiteral("categoryCard"));
        card->setAccessibleName(c.title);
        card->setMinimumHeight(64);
        card->setMaximumWidth(260);
        card->contentLayout()->setContentsMargins(14, 14, 14, 14);
        card->contentLayout()->setSpacing(6);
        auto *title = InkLabel::paragraph(c.title, larkHeading(), Ink{}, card);
        title->setObjectName(QStringLiteral("categoryTitle"));
        title->setTextInteractionFlags(Qt::NoTextInteraction);
        // Both labels let mouse events through, so a click on the text still presses the card
        // beneath.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *count = InkLabel::paragraph(QString::number(c.titles.size()) + QStringLiteral(" 题"), larkMeta(),
                                          Ink{Tone::secondary}, card);
        count->setObjectName(QStringLiteral("categoryCount"));
        count->setTextInteractionFlags(Qt::NoTextInteraction);
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        card->contentLayout()->addWidget(title);
        card->contentLayout()->addWidget(count);
        // The title is copied for the handler, since the category list is local and gone by the
        // time of a click.
        const QString name = c.title;
        connect(card, &QAbstractButton::clicked, this, [this, name] { m_topics.setOpenCategory(name); });
        // Cards fill row by row: with 3 columns, card 4 goes to row 1, column 1.
        m_grid->addWidget(card, i / columns, i % columns);
    }
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
    // The first row after the last card takes the spare height, so the cards stay at the top. With
    // 5 categories in 3 columns, (5 + 2) / 3 = 2, and rows 0 and 1 hold cards.
    m_grid->setRowStretch(int(categories.size() + columns - 1) / columns, 1);
}

void DiaryTopicPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cards are rebuilt only when the column count changes, not on every pixel of a drag. The
    // width expression must match the one in rebuildGrid. While the list page is open nothing is
    // done, because going back rebuilds the grid anyway.
    if (m_browser->currentIndex() == 0 && gridColumns(std::max(200, width())) != m_gridColumns)
        rebuildGrid();
}

} // namespace lark

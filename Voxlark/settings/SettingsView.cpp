/*
 * Holds the settings pages behind a row of tab buttons and keeps the shown page, the checked
 * button and the stored tag in step. addPage puts the button, the page and a Tab entry at matching
 * positions, and later lookups go from tag to entry through m_tabs. A click runs selectTag, which
 * shows a page and stores its tag; a tag stored elsewhere arrives through the prefs observer and
 * is only shown. Both ways end in showTag, which does not write to the prefs.
 */
#include "settings/SettingsView.h"

#include "settings/GeneralSettings.h"
#include "settings/LLMProfilesSettings.h"
#include "settings/LocalLLMSection.h"
#include "settings/ModelsSettings.h"
#include "settings/ModuleSettings.h"
#include "settings/NewsSettings.h"
#include "settings/OnlineSettings.h"
#include "settings/ReportSettings.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {
const QString generalTag = QStringLiteral("general");
}

SettingsView::SettingsView(AppState &app, Presenter &presenter, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("设置"));
    setMinimumSize(640, 480);
    // The desktop's close key, for keyboard users and where the window
    // manager draws no close button.
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    closeKey->setObjectName(QStringLiteral("closeSettings"));
    // The view may be the content of a window: the window closes.
    connect(closeKey, &QShortcut::activated, this, [this] { window()->close(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget;
    m_tabRow = new QHBoxLayout(bar);
    m_tabRow->setContentsMargins(8, 6, 8, 6);
    // Ten tabs share the window's 640 px: their titles in the small caption
    // size, each tab as wide as its title, leave room between the titles.
    m_tabRow->setSpacing(4);
    // One stretch on each side centres the tabs. addPage counts on the leading one being item 0.
    m_tabRow->addStretch(1);
    m_tabRow->addStretch(1);
    layout->addWidget(bar);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_stack = new QStackedWidget;
    layout->addWidget(m_stack, 1);

    addPage(generalTag, new GeneralSettings(app, presenter), QStringLiteral("通用"), QStringLiteral("gearshape"));
    addPage(QStringLiteral("report"), new ReportSettings(app), QStringLiteral("分析报告"),
            QStringLiteral("chart.bar.doc.horizontal"));
    addPage(QStringLiteral("online"), new OnlineSettings(app), QStringLiteral("在线内容"), QStringLiteral("icloud"));
    addPage(QStringLiteral("news"), new NewsSettings(app), QStringLiteral("新闻源"), QStringLiteral("newspaper"));
    addPage(QStringLiteral("llm"), new LLMProfilesSettings(app), QStringLiteral("LLM 档案"),
            QStringLiteral("sparkles"));
    addPage(QStringLiteral("models"), new ModelsSettings(app, presenter, new LocalLLMSection(app, presenter)),
            QStringLiteral("模型"), QStringLiteral("cpu"));
    addPage(QStringLiteral("readAloud"), new ModuleSettings(app, ModuleKind::readAloud), QStringLiteral("每日朗诵"),
            QStringLiteral("book"));
    addPage(QStringLiteral("retell"), new ModuleSettings(app, ModuleKind::retell), QStringLiteral("复述练习"),
            QStringLiteral("arrow.triangle.2.circlepath"));
    addPage(QStringLiteral("diary"), new ModuleSettings(app, ModuleKind::diary), QStringLiteral("口述练习"),
            QStringLiteral("square.and.pencil"));

    // Shown without being stored: a tag whose page is added later falls back to the general page
    // here but stays in the prefs, so addPage can still honour it.
    showTag(app.prefs().settingsTab());
    // Brings in tags stored by other views. A tag written by selectTag names the page already
    // shown, so showing it again changes nothing.
    observe(&app.prefs(), this, [this](UiPrefs::Field field) {
        if (field == UiPrefs::Field::SettingsTab)
            showTag(m_app.prefs().settingsTab());
    });
}

void SettingsView::addPage(const QString &tag, QWidget *page, const QString &title, const QString &symbol, int position)
{
    // Out-of-range positions append: with nine tabs, both -1 and 12 become 9.
    if (position < 0 || position > m_tabs.size())
        position = int(m_tabs.size());
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("settingsTab:") + tag);
    button->setText(title);
    QIcon icon = Icons::icon(symbol);
    // The icon table has no plain cloud; its download cloud reads the same
    // in a tab row.
    if (icon.isNull() && symbol == QLatin1String("icloud"))
        icon = Icons::icon(QStringLiteral("icloud.and.arrow.down"));
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFont(larkMeta());
    button->setMinimumWidth(44);
    // After the leading stretch: the row stays centred.
    m_tabRow->insertWidget(position + 1, button);
    // The stack and m_tabs use the same position, while the tab row is one further on because of
    // its stretch. Position 0 is therefore item 1 in the row.
    m_stack->insertWidget(position, page);
    // The entry must be in the list before the showTag calls below, which find the page and its
    // button through it. The first page added becomes the stack's current one by itself, and
    // showTag then checks its button.
    m_tabs.insert(position, Tab{tag, button, page});
    // `clicked` comes from the user and not from setChecked, so the checking done in showTag
    // cannot start another selection.
    connect(button, &QToolButton::clicked, this, [this, tag] { selectTag(tag); });
    // A tag stored before its page existed (the users page added by the
    // window after construction) is honoured now.
    if (m_app.prefs().settingsTab() == tag)
        showTag(tag);
    else if (m_stack->currentWidget())
        showTag(currentTag());
}

QStringList SettingsView::tags() const
{
    QStringList result;
    for (const Tab &tab : m_tabs)
        result << tab.tag;
    return result;
}

// Read from the stack instead of a stored copy, so it names the page really on screen. With no
// pages yet it gives the general tag.
QString SettingsView::currentTag() const
{
    for (const Tab &tab : m_tabs)
        if (tab.page == m_stack->currentWidget())
            return tab.tag;
    return generalTag;
}

void SettingsView::selectTag(const QString &tag)
{
    showTag(tag);
    // Stores the tag that was shown, not the one asked for: an unknown "foo" shows the general
    // page and stores "general".
    m_app.prefs().setSettingsTab(currentTag());
}

// Null for a tag that has no page, as with tabButton, so callers must check.
QWidget *SettingsView::page(const QString &tag) const
{
    const int index = indexOf(tag);
    return index < 0 ? nullptr : m_tabs[index].page;
}

QToolButton *SettingsView::tabButton(const QString &tag) const
{
    const int index = indexOf(tag);
    return index < 0 ? nullptr : m_tabs[index].button;
}

QSize SettingsView::sizeHint() const
{
    return {640, 520};
}

void SettingsView::showTag(const QString &tag)
{
    int index = indexOf(tag);
    if (index < 0)
        index = indexOf(generalTag);
    // Neither the tag nor the general page exists; the current page and the buttons stay as they
    // are.
    if (index < 0)
        return;
    m_stack->setCurrentWidget(m_tabs[index].page);
    // The buttons belong to no exclusive group, so a click on the current tab unchecks it. Setting
    // every button, the current one included, puts that right.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].button->setChecked(i == index);
}

// The first match wins, so a second page under the same tag could not be reached by it.
int SettingsView::indexOf(const QString &tag) const
{
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].tag == tag)
            return i;
    return -1;
}

} // namespace lark

/*
 * Edits the LLM profiles through a list and a stack of three pages: placeholder, cloud form and
 * local form. m_selected, a profile id, is the state the rest follows: the actions change it and
 * then call sync(), which brings the list, the remove button and the visible page into line with
 * the configuration. Configuration changes reported by AppState take the same path. Both forms
 * share one connection test, and the local form and addLocal() share the list of installed files.
 */
#include "settings/LLMProfilesSettings.h"

#include "settings/CloudProfileForm.h"
#include "settings/LocalProfileForm.h"
#include "state/AppState.h"
#include "state/ConnectionTest.h"
#include "state/ProfileEditing.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/PlainToolTip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

// Rows are matched by the profile id kept under this role, since the shown name can be edited and
// may repeat.
constexpr int kIDRole = Qt::UserRole;

QToolButton *barButton(const QString &name, const QString &symbol, const QString &tip)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(Icons::icon(symbol));
    button->setToolTip(tip);
    // An icon alone gives a screen reader nothing to say.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The connection test is created in the initializer list because both forms take a reference to
// it. At the end the local files are read before the first sync(), so the local form has its file
// list before it is asked to show a profile.
LLMProfilesSettings::LLMProfilesSettings(AppState &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_test(new ProfileConnectionTest(this))
{
    setObjectName(QStringLiteral("llmProfilesSettings"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *column = new QWidget;
    column->setFixedWidth(170);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("profileList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideRight);
    // Breathing room around the names; the padding takes the list's colour.
    m_list->setStyleSheet(QStringLiteral("QListWidget { padding: 6px 4px; background: palette(base); }"
                                         " QListWidget::item { padding: 5px 6px; }"));
    columnLayout->addWidget(m_list, 1);

    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    barLayout->setSpacing(4);
    m_add = barButton(QStringLiteral("addProfile"), QStringLiteral("plus"), QStringLiteral("新建档案"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    // InstantPopup makes Qt draw a small arrow beside the plus sign; this removes it.
    m_add->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto *menu = new QMenu(m_add);
    menu->setObjectName(QStringLiteral("addProfileMenu"));
    connect(menu->addAction(QStringLiteral("云端档案")), &QAction::triggered, this, &LLMProfilesSettings::add);
    connect(menu->addAction(QStringLiteral("本地模型档案")), &QAction::triggered, this, &LLMProfilesSettings::addLocal);
    // setMenu does not take ownership; the menu is freed because m_add is its parent.
    m_add->setMenu(menu);
    m_remove = barButton(QStringLiteral("removeProfile"), QStringLiteral("minus"), QStringLiteral("删除选中的档案"));
    connect(m_remove, &QToolButton::clicked, this, &LLMProfilesSettings::remove);
    barLayout->addWidget(m_add);
    barLayout->addWidget(m_remove);
    barLayout->addStretch(1);
    columnLayout->addWidget(bar);
    layout->addWidget(column);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_detail = new QStackedWidget;
    m_detail->setObjectName(QStringLiteral("profileDetail"));
    m_placeholder = new EmptyState(QStringLiteral("sparkles"), QStringLiteral("选择或新建一个档案"));
    m_cloud = new CloudProfileForm(app, *m_test);
    m_local = new LocalProfileForm(app, *m_test);
    m_detail->addWidget(m_placeholder);
    m_detail->addWidget(m_cloud);
    m_detail->addWidget(m_local);
    layout->addWidget(m_detail, 1);

    // Only a user's choice arrives here: the list is changed under a blocker.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // An empty selection is ignored, so m_selected keeps its id when the list merely loses its
        // highlight.
        const QList<QListWidgetItem *> chosen = m_list->selectedItems();
        if (!chosen.isEmpty())
            select(chosen.first()->data(kIDRole).toString());
    });
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            sync();
    });

    readLocalFiles();
    sync();
}

// The id is not checked here. One that is none or matches no profile makes sync() clear the list's
// selection and show the placeholder.
void LLMProfilesSettings::select(const std::optional<QString> &id)
{
    m_selected = id;
    sync();
}

void LLMProfilesSettings::add()
{
    // m_selected changes after the call returns, so a sync() set off by the configuration change
    // during it would still use the old id. The sync() below then shows the new profile. An
    // earlier test result is cleared because it belongs to another profile.
    m_selected = ProfileEditing::add(m_app);
    m_test->clearResult();
    sync();
}

void LLMProfilesSettings::addLocal()
{
    m_selected = ProfileEditing::addLocal(m_app, m_localFiles);
    m_test->clearResult();
    sync();
}

void LLMProfilesSettings::remove()
{
    if (!ProfileEditing::canRemove(m_selected))
        return;
    // The call returns the id to select next, so the page moves on from the deleted profile in the
    // same step.
    m_selected = ProfileEditing::remove(m_app, m_selected);
    sync();
}

void LLMProfilesSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A first profile is chosen when nothing is selected yet; an existing choice survives hiding
    // and showing the page.
    if (!m_selected)
        m_selected = ProfileEditing::firstID(m_app.config());
    // Files downloaded or imported on the models page meanwhile.
    readLocalFiles();
    sync();
}

void LLMProfilesSettings::readLocalFiles()
{
    m_localFiles = LocalLLM::installedFiles(m_app.configStore().directory());
    m_local->setLocalFiles(m_localFiles);
}

// Turns the existing rows into the configuration's order without rebuilding them. After each
// round, rows 0 to index - 1 are final, and what lies beyond index at the end belongs to no
// profile.
void LLMProfilesSettings::syncList()
{
    // Moving, removing and selecting rows would emit itemSelectionChanged, which calls select()
    // and so sync() again in the middle of this update.
    const QSignalBlocker blocker(m_list);
    const QList<LLMProfile> &profiles = m_app.config().llmProfiles;
    // Rows by id, reused in place; a repeated id gets one row.
    QHash<QString, QListWidgetItem *> rows;
    for (int i = 0; i < m_list->count(); ++i)
        rows.insert(m_list->item(i)->data(kIDRole).toString(), m_list->item(i));
    QSet<QString> placed;
    int index = 0;
    for (const LLMProfile &p : profiles) {
        if (placed.contains(p.id))
            continue;
        placed.insert(p.id);
        QListWidgetItem *item = rows.value(p.id);
        if (!item) {
            item = new QListWidgetItem;
            item->setData(kIDRole, p.id);
            m_list->insertItem(index, item);
        } else if (m_list->row(item) != index) {
            // The item lies after index, because the rows before it are already placed, so taking
            // it out does not shift the target. With rows A, B, C and profiles C, A, B, C moves
            // from row 2 to row 0, and A and B then already fit.
            m_list->insertItem(index, m_list->takeItem(m_list->row(item)));
        }
        if (item->text() != p.name)
            item->setText(p.name);
        item->setToolTip(plainToolTip(p.name));
        ++index;
    }
    // takeItem hands the item over to the caller, so it must be deleted here.
    while (m_list->count() > index)
        delete m_list->takeItem(index);

    QListWidgetItem *current = nullptr;
    for (int i = 0; m_selected && i < m_list->count(); ++i)
        if (m_list->item(i)->data(kIDRole).toString() == *m_selected)
            current = m_list->item(i);
    if (current) {
        // Qt keeps the current item and the selection apart, so both are checked before the list
        // is touched.
        if (!current->isSelected() || m_list->currentItem() != current)
            m_list->setCurrentItem(current);
    } else {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
    }
}

void LLMProfilesSettings::sync()
{
    syncList();
    m_remove->setEnabled(ProfileEditing::canRemove(m_selected));
    const LLMProfile *p = ProfileEditing::find(m_app.config(), m_selected);
    if (!p) {
        m_detail->setCurrentWidget(m_placeholder);
        return;
    }
    // The form is filled before it is brought to the front, so it does not appear with the
    // previous profile's contents.
    if (p->local) {
        m_local->showProfile(p->id);
        m_detail->setCurrentWidget(m_local);
    } else {
        m_cloud->showProfile(p->id);
        m_detail->setCurrentWidget(m_cloud);
    }
}

} // namespace lark

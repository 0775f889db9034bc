#include "shell/Sidebar.h"

#include "shell/UserSwitcher.h"
#include "state/AppState.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

namespace {

constexpr int itemRole = Qt::UserRole + 1;

} // namespace

QString Sidebar::sectionOf(const SidebarItem &item)
{
    switch (item.kind) {
    case SidebarItem::Kind::module:
        return QStringLiteral("训练");
    case SidebarItem::Kind::dashboard:
    case SidebarItem::Kind::history:
        return QStringLiteral("回顾");
    case SidebarItem::Kind::bank:
    case SidebarItem::Kind::onlineBank:
        return QStringLiteral("素材");
    }
    return {};
}

Sidebar::Sidebar(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(18, 18));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFont(larkBody());
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list shares the sidebar's background rather than a white sheet.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    QString section;
    for (const SidebarItem &item : SidebarItem::all()) {
        if (sectionOf(item) != section) {
            section = sectionOf(item);
            auto *header = new QListWidgetItem(section, m_list);
            header->setFlags(Qt::NoItemFlags);
            header->setFont(larkMeta());
            header->setForeground(Theme::color(Tone::secondary, palette()));
            header->setSizeHint(QSize(0, m_list->count() > 1 ? 32 : 24));
            header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        }
        auto *entry = new QListWidgetItem(Icons::icon(item.symbol(), Ink{Tone::accent}), item.label(), m_list);
        entry->setData(itemRole, SidebarItem::all().indexOf(item));
        entry->setSizeHint(QSize(0, 32));
    }
    layout->addWidget(m_list, 1);

    m_switcher = new UserSwitcher(app, this);
    layout->addWidget(m_switcher);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        QListWidgetItem *entry = m_list->item(row);
        if (!entry || !entry->data(itemRole).isValid()) {
            showSelection();
            return;
        }
        m_app.setSelection(SidebarItem::all().at(entry->data(itemRole).toInt()));
    });
    connect(&app, &AppState::changed, this, [this](int field) {
        if (field == AppState::Selection)
            showSelection();
    });
    showSelection();
}

int Sidebar::rowOf(const SidebarItem &item) const
{
    const auto index = SidebarItem::all().indexOf(item);
    for (int row = 0; row < m_list->count(); ++row) {
        const QVariant v = m_list->item(row)->data(itemRole);
        if (v.isValid() && v.toInt() == index)
            return row;
    }
    return -1;
}

void Sidebar::showSelection()
{
    const int row = rowOf(m_app.selection());
    if (row == m_list->currentRow())
        return;
    QSignalBlocker blocker(m_list);
    m_list->setCurrentRow(row);
}

} // namespace lark

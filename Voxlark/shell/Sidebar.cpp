/*
 * Fills one list with section headers and page entries, and keeps its current row in step with the
 * selection held by the application state. A row the user picks goes to the state through
 * setSelection; a Selection change announced by the state comes back through showSelection, which
 * moves the row with the list's signals blocked, so the two do not feed each other. Colours are
 * derived from the application palette at construction and again when the palette changes.
 */
#include "shell/Sidebar.h"

#include "shell/UserSwitcher.h"
#include "state/AppState.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

namespace {

// Holds an entry's index in SidebarItem::all(). Headers leave it unset, so an invalid variant
// marks a header row.
constexpr int itemRole = Qt::UserRole + 1;

} // namespace

QString Sidebar::sectionOf(const SidebarItem &item)
{
    switch (item.kind) {
    case SidebarItem::Kind::module: return QStringLiteral("训练");
    case SidebarItem::Kind::dashboard:
    case SidebarItem::Kind::history: return QStringLiteral("回顾");
    case SidebarItem::Kind::bank:
    case SidebarItem::Kind::onlineBank: return QStringLiteral("素材");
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
    layout->setContentsMargins(8, 8, 8, 0);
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
    m_list->setAutoFillBackground(false);
    QString section;
    for (const SidebarItem &item : SidebarItem::all()) {
        // Compares with the previous item only: items of one section must be neighbours in all(),
        // or its title appears twice.
        if (sectionOf(item) != section) {
            section = sectionOf(item);
            auto *header = new QListWidgetItem(section, m_list);
            header->setFlags(Qt::NoItemFlags);
            header->setFont(larkMeta());
            header->setForeground(Theme::color(Tone::secondary, palette()));
            // The header is already in the list here, so count() is 1 for the first, which gets 24
            // pixels; later ones get 32, the extra showing as a gap above the bottom-aligned text.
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
        // No current row (-1) or a header is not a page: the state's selection is put back.
        if (!entry || !entry->data(itemRole).isValid()) {
            showSelection();
            return;
        }
        m_app.setSelection(SidebarItem::all().at(entry->data(itemRole).toInt()));
    });
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Selection)
            showSelection();
    });
    showSelection();
    restyle();
}

void Sidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // setPalette() in restyle() sends PaletteChange before it returns; the flag keeps that from
    // starting restyle() again.
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
}

void Sidebar::restyle()
{
    // A shade apart from the page, as a sidebar column is.
    m_restyling = true;
    QPalette p = palette();
    // Taken from the application, not from this widget, whose own Window colour is already shaded:
    // starting from that would shift it further on each call.
    const QColor window = QApplication::palette().color(QPalette::Window);
    const bool dark = Theme::appearanceOf(QApplication::palette()) == Appearance::dark;
    const QColor shade = dark ? window.lighter(118) : window.darker(104);
    if (p.color(QPalette::Window) != shade) {
        p.setColor(QPalette::Window, shade);
        setPalette(p);
    }
    // The chosen entry on a pale wash of the accent, its text and icon
    // keeping their colours, so that the accent icon stays visible.
    QPalette listPalette = m_list->palette();
    const QColor accent = ScorePalette::accent.in(QApplication::palette());
    const double wash = dark ? 0.28 : 0.16;
    // Each channel moves from the shade towards the accent by the wash: in light mode, 0.90
    // towards 0.30 gives 0.90 - 0.60 * 0.16 = 0.804.
    const QColor washed =
        QColor::fromRgbF(static_cast<float>(shade.redF() + (accent.redF() - shade.redF()) * wash),
                         static_cast<float>(shade.greenF() + (accent.greenF() - shade.greenF()) * wash),
                         static_cast<float>(shade.blueF() + (accent.blueF() - shade.blueF()) * wash));
    const QColor text = Theme::color(Tone::primary, QApplication::palette());
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        listPalette.setColor(group, QPalette::Highlight, washed);
        listPalette.setColor(group, QPalette::HighlightedText, text);
    }
    m_list->setPalette(listPalette);
    // Headers carry a foreground of their own, which does not follow the palette and has to be set
    // again.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (!item->data(itemRole).isValid())
            item->setForeground(Theme::color(Tone::secondary, p));
    }
    m_restyling = false;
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
    // An item without a row gives -1, which leaves the list with no current row.
    const int row = rowOf(m_app.selection());
    if (row == m_list->currentRow())
        return;
    QSignalBlocker blocker(m_list);
    m_list->setCurrentRow(row);
}

} // namespace lark

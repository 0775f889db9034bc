/*
 * Shows the sort key and direction in force on a tool button and offers the choices in its menu.
 * setState stores what it is given and rebuild then remakes the caption and all entries. Choosing
 * an entry only emits a signal, so the check mark and the arrow stay as they are until setState is
 * called again.
 */
#include "pickers/SortMenu.h"

#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QMenu>

namespace lark {

SortMenu::SortMenu(QWidget *parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("sortMenu"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("排序"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(larkBody());
    setMenu(m_menu);
    setIcon(Icons::icon(QStringLiteral("arrow.up.arrow.down"), Ink{Tone::secondary}));
}

QString SortMenu::label(const QString &title, bool ascending)
{
    return title + QLatin1Char(' ') + (ascending ? QStringLiteral("↑") : QStringLiteral("↓"));
}

void SortMenu::setState(QList<Key> keys, const QString &current, bool ascending)
{
    m_keys = std::move(keys);
    m_current = current;
    m_ascending = ascending;
    rebuild();
}

void SortMenu::rebuild()
{
    // If no key matches m_current the title stays empty: the button shows a space and the arrow,
    // and no key is checked.
    QString title;
    for (const Key &key : m_keys)
        if (key.rawValue == m_current)
            title = key.title;
    setText(label(title, m_ascending));
    // clear also deletes the entries the menu made, and their connections with them; without it
    // each setState would add a second set.
    m_menu->clear();
    const QString check = QStringLiteral("  ✓");
    for (const Key &key : m_keys) {
        QAction *action = m_menu->addAction(key.title + (key.rawValue == m_current ? check : QString()));
        action->setObjectName(key.rawValue);
        const QString raw = key.rawValue;
        connect(action, &QAction::triggered, this, [this, raw] { emit picked(raw); });
    }
    m_menu->addSeparator();
    QAction *up = m_menu->addAction(QStringLiteral("升序") + (m_ascending ? check : QString()));
    up->setObjectName(QStringLiteral("ascending"));
    connect(up, &QAction::triggered, this, [this] { emit directionPicked(true); });
    QAction *down = m_menu->addAction(QStringLiteral("降序") + (m_ascending ? QString() : check));
    down->setObjectName(QStringLiteral("descending"));
    connect(down, &QAction::triggered, this, [this] { emit directionPicked(false); });
}

void SortMenu::changeEvent(QEvent *event)
{
    // Setting the icon anew lets its ink follow the new palette.
    if (event->type() == QEvent::PaletteChange)
        setIcon(Icons::icon(QStringLiteral("arrow.up.arrow.down"), Ink{Tone::secondary}));
    QToolButton::changeEvent(event);
}

} // namespace lark

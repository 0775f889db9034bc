/*
 * Stacks an icon, a bold title, a wrapped description, a row of buttons and an initially hidden
 * extra area in a column centred by a stretch at each end. The constructor builds the whole
 * column, and addButton later fills the row, returning each button with no action connected.
 * Colours taken from the palette for the icon and description are set in applyLook, which runs at
 * construction and again whenever the palette changes.
 */
#include "banks/EmptyState.h"

#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel(this)), m_title(new QLabel(title, this)),
      m_description(new QLabel(description, this)), m_buttons(new QHBoxLayout), m_extra(new QWidget(this))
{
    setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    // Plain text keeps markup in a title from being interpreted; it shows as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = Theme::sansFont(20);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    m_description->setObjectName(QStringLiteral("emptyDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setFont(larkBody());
    m_description->setVisible(!description.isEmpty());
    column->addWidget(m_description);
    m_buttons->setSpacing(10);
    m_buttons->addStretch(1);
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
    auto *extraLayout = new QVBoxLayout(m_extra);
    extraLayout->setContentsMargins(0, 10, 0, 0);
    // While hidden, the area takes no room in the column, its top margin included.
    m_extra->hide();
    column->addWidget(m_extra, 0, Qt::AlignHCenter);
    column->addStretch(1);
    applyLook();
}

void EmptyState::setDescription(const QString &description)
{
    m_description->setText(description);
    // An empty description is hidden, so it leaves no blank line or extra spacing above the
    // buttons.
    m_description->setVisible(!description.isEmpty());
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::description() const
{
    return m_description->text();
}

QPushButton *EmptyState::addButton(const QString &symbol, const QString &text, bool prominent)
{
    auto *button = new QPushButton(Icons::icon(symbol, prominent ? Ink{Tone::primary} : Ink{}), text, this);
    button->setFont(larkBody());
    button->setMinimumHeight(32);
    if (prominent) {
        button->setDefault(true);
        QPalette p = button->palette();
        p.setColor(QPalette::Button, ScorePalette::accent.in(palette()));
        p.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(p);
        button->setIcon(Icons::icon(symbol, QColor(Qt::white)));
    }
    // The row starts with two stretches, and inserting before the last keeps the buttons centred
    // in call order: the first goes to index 1, the second to index 2.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    return button;
}

void EmptyState::applyLook()
{
    // The pixmap has its colour painted in, so a new palette needs a new pixmap.
    m_icon->setPixmap(Icons::pixmap(m_symbol, 44, Theme::color(Tone::secondary, palette())));
    QPalette p = m_description->palette();
    p.setColor(QPalette::WindowText, Theme::color(Tone::secondary, palette()));
    m_description->setPalette(p);
}

void EmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyLook sets the palette of the child label only, so it does not trigger this event again.
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace lark

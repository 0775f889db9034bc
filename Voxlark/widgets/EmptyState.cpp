/*
 * Stacks a pixmap icon, two labels, a button row and a hidden extra widget in one column that
 * stretches at both ends keep vertically centred. The symbol is a rendered image, so its name,
 * size and tone are kept in members, and applyLook() redraws it from them at construction, after a
 * look change and on a palette change. Buttons made here and widgets passed in both enter the row
 * through addAction().
 */
#include "widgets/EmptyState.h"

#include "widgets/Icons.h"
#include "widgets/InkLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

namespace {

QFont defaultTitleFont()
{
    QFont font = Theme::sansFont(20);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_column(new QVBoxLayout(this)), m_icon(new QLabel(this)),
      m_title(new InkLabel(title, defaultTitleFont(), {}, this)),
      m_description(new InkLabel(description, larkBody(), {Tone::secondary}, this)), m_buttons(new QHBoxLayout),
      m_extra(new QWidget(this))
{
    setObjectName(QStringLiteral("emptyState"));
    m_column->setSpacing(10);
    m_column->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    m_column->addWidget(m_icon);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_column->addWidget(m_title);
    m_description->setObjectName(QStringLiteral("emptyDescription"));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // An empty description is hidden, so the column keeps no gap for it.
    m_description->setVisible(!description.isEmpty());
    m_column->addWidget(m_description);
    m_buttons->setSpacing(10);
    // Two stretches centre the row; addAction() relies on the second one being the last entry.
    m_buttons->addStretch(1);
    m_buttons->addStretch(1);
    m_column->addLayout(m_buttons);
    auto *extraLayout = new QVBoxLayout(m_extra);
    extraLayout->setContentsMargins(0, 10, 0, 0);
    // Hidden until the page shows it, so its top margin of 10 takes no room.
    m_extra->hide();
    m_column->addWidget(m_extra, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    applyLook();
}

void EmptyState::setDescription(const QString &description)
{
    m_description->setText(description);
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
        // The icon is drawn again in white to match the button text on the accent fill.
        button->setIcon(Icons::icon(symbol, QColor(Qt::white)));
    }
    addAction(button);
    return button;
}

void EmptyState::addAction(QWidget *widget)
{
    widget->setParent(this);
    // Inserts before the closing stretch: with the two stretches alone count() is 2, so the first
    // widget goes to index 1 and the next to 2, keeping call order.
    m_buttons->insertWidget(m_buttons->count() - 1, widget);
}

void EmptyState::setQuiet()
{
    setSymbolLook(44, Tone::tertiary);
    QFont font = larkHeading();
    font.setPixelSize(20);
    setTitleLook(font, {Tone::secondary});
}

void EmptyState::setSymbolLook(int pixels, Tone tone)
{
    m_symbolPixels = pixels;
    m_symbolTone = tone;
    applyLook();
}

void EmptyState::setTitleLook(const QFont &font, Ink ink)
{
    m_title->setFont(font);
    m_title->setInk(ink);
}

void EmptyState::setDescriptionWidth(int width)
{
    m_description->setFixedWidth(width);
    m_column->setAlignment(m_description, Qt::AlignHCenter);
}

void EmptyState::applyLook()
{
    m_icon->setPixmap(
        Icons::pixmap(m_symbol, m_symbolPixels, Theme::color(m_symbolTone, palette()), devicePixelRatioF()));
}

void EmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The pixmap holds the old palette's colour, so it must be drawn again.
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace lark

/*
 * Stacks a symbol, a title and a description in the middle of the space it gets. The texts are
 * kept in the two labels alone, from which title and description read them back.
 */
#include "readaloud/EmptyContent.h"

#include "readaloud/ToneLabel.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lark {

EmptyContent::EmptyContent(const QString &symbol, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the block in
    // the vertical middle.
    layout->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(symbol, Ink{Tone::tertiary}).pixmap(44, 44));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    m_title = new ToneLabel(title, this);
    QFont heading = Theme::sansFont(17);
    heading.setBold(true);
    m_title->setFont(heading);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_description = new ToneLabel(description, this);
    m_description->setFont(larkBody());
    m_description->setInk({Tone::secondary});
    m_description->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

QString EmptyContent::title() const
{
    return m_title->fullText();
}

QString EmptyContent::description() const
{
    return m_description->fullText();
}

} // namespace lark

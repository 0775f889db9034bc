/*
 * Stacks the parts of a practice page in one column: header, page content, message line and, on
 * request, a player strip. The constructor builds the first three, and the page then fills body()
 * and adds its header controls. addPlayer appends the strip at the end of the column, which puts
 * it below the message, and must come before setRecording has any effect. The child widgets are
 * owned through Qt's parent chain.
 */
#include "widgets/PracticePageFrame.h"

#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlayerBar.h"
#include "widgets/Rule.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace lark {

namespace {

// One pixel in the tertiary tone of the surroundings.
QFrame *quietRule(QWidget *parent)
{
    QFrame *line = plainRule(Qt::Horizontal, parent);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, Theme::color(Ink{Tone::tertiary}, parent->palette()));
    line->setPalette(pal);
    return line;
}

} // namespace

PracticePageFrame::PracticePageFrame(const Look &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("frameHeader"));
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(12, 6, 12, look.headerBottomMargin);
    m_backItem = new QWidget(m_header);
    auto *backRow = new QHBoxLayout(m_backItem);
    backRow->setContentsMargins(0, 0, 0, 0);
    // The button's own padding already parts it from the title; more space
    // would read as a gap between the page's name and what it practises.
    backRow->setSpacing(0);
    m_backButton = new QToolButton(m_backItem);
    m_backButton->setObjectName(QStringLiteral("frameBack"));
    m_backButton->setAutoRaise(true);
    m_backButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_backButton->setIcon(Icons::icon(QStringLiteral("chevron.left")));
    m_backButton->setText(look.backText);
    m_backButton->setToolTip(look.backToolTip);
    connect(m_backButton, &QToolButton::clicked, this, &PracticePageFrame::backClicked);
    backRow->addWidget(m_backButton);
    QFont semibold = larkBody();
    semibold.setWeight(QFont::DemiBold);
    // One line: a long title is cut at its end.
    m_backTitle = new InkLabel(QString(), semibold, {}, m_backItem);
    m_backTitle->setObjectName(QStringLiteral("frameBackTitle"));
    m_backTitle->setWordWrap(false);
    m_backTitle->setElideMiddle(false);
    m_backTitle->setMaxLines(1);
    backRow->addWidget(m_backTitle, 1);
    // The back item has the stretch, so it takes the spare width and pushes controls appended
    // later by addHeaderControl to the right edge.
    m_headerRow->addWidget(m_backItem, 1);
    m_headerRow->addStretch(0);
    m_column->addWidget(m_header);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_column->addLayout(m_body, 1);

    // Both variants use the same text colour and start out hidden. The centred one needs its
    // wrapping, alignment and mouse selection set here, and has 8 px above it that the paragraph
    // lacks.
    if (look.paragraphMessage) {
        m_message = InkLabel::paragraph(QString(), larkBody(), ScorePalette::record.ink(), this);
        m_message->setContentsMargins(20, 0, 20, 8);
    } else {
        m_message = new InkLabel(QString(), larkBody(), ScorePalette::record.ink(), this);
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setContentsMargins(20, 8, 20, 8);
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_message->setObjectName(QStringLiteral("frameMessage"));
    m_message->setVisible(false);
    m_column->addWidget(m_message);
}

void PracticePageFrame::setBackTitle(const QString &title)
{
    m_backTitle->setText(QStringLiteral("- ") + title);
}

void PracticePageFrame::addHeaderControl(QWidget *control)
{
    // The header becomes the control's owner, whatever parent it had before.
    control->setParent(m_header);
    m_headerRow->addWidget(control);
}

void PracticePageFrame::setMessage(const std::optional<QString> &message)
{
    m_message->setText(message.value_or(QString()));
    // Visibility follows whether a message is present, not its length: an empty string still shows
    // the line, with its margins, and only nullopt hides it.
    m_message->setVisible(message.has_value());
}

PlayerBar *PracticePageFrame::addPlayer(AudioPlayback &playback, bool spaceKey)
{
    // A frame has at most one player. Later calls return the first one and ignore both arguments,
    // so they can neither switch it to another AudioPlayback nor change its space key.
    if (m_player)
        return m_player;
    m_playerStrip = new QWidget(this);
    m_playerStrip->setObjectName(QStringLiteral("framePlayerStrip"));
    auto *strip = new QVBoxLayout(m_playerStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addWidget(m_look.quietPlayerRule ? quietRule(m_playerStrip) : plainRule(Qt::Horizontal, m_playerStrip));
    // The player starts docked and without an address. The strip is not hidden here, so a page
    // with no finished take has to call setRecording with nullopt to hide it.
    m_player = new PlayerBar(playback, QUrl(), spaceKey, true, m_playerStrip);
    strip->addWidget(m_player);
    m_column->addWidget(m_playerStrip);
    return m_player;
}

void PracticePageFrame::setRecording(const std::optional<QString> &audioFile)
{
    // A page that never added a player may call this freely; nothing happens.
    if (!m_player)
        return;
    m_playerStrip->setVisible(audioFile.has_value());
    // setUrl returns early for an unchanged address, so passing the same file twice asks for no
    // second load from here. An empty QUrl replaces the last take's address.
    m_player->setUrl(audioFile ? QUrl::fromLocalFile(*audioFile) : QUrl());
}

} // namespace lark

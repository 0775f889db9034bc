/*
 * Shows a tree of library rows as a column of cards and turns clicks into signals or changes to
 * the caller's id sets. Changes to the rows, the sets or the palette end in refresh, which works
 * out the visible rows and rebuilds all the cards. What must survive a rebuild therefore lives
 * outside the cards: the two id sets and the chevron turn under way. A toggle reads the old
 * chevron's angle before the rebuild, then a timer moves the new chevron by the clock. m_visible
 * and m_cards match index by index.
 */
#include "pickers/LibraryCardList.h"

#include "widgets/AnimationClock.h"
#include "widgets/CardStyle.h"
#include "widgets/Easing.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/Motion.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

namespace {

// Left margin in pixels for each tree level: a row at depth 2 starts 48 pixels in.
constexpr int indentPerLevel = 24;

// The chevron turned clockwise by `angle` degrees (0: pointing right, 90:
// down) about its centre, on a square of its own size at every angle.
QPixmap chevronPixmap(double angle, Tone tone, const QPalette &palette)
{
    const QPixmap base = Icons::pixmap(QStringLiteral("chevron.right"), 14, Theme::color(tone, palette));
    if (angle == 0 || base.isNull())
        return base;
    // size() is in device pixels while the painter works in logical units once the ratio is set: a
    // 28-pixel base at ratio 2 is drawn as 14 units and turned about (7, 7). The fill is needed
    // because a new pixmap's contents are undefined.
    QPixmap out(base.size());
    out.setDevicePixelRatio(base.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF size = base.deviceIndependentSize();
    painter.translate(size.width() / 2, size.height() / 2);
    painter.rotate(angle);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.drawPixmap(QPointF(0, 0), base);
    return out;
}

constexpr double openAngle = 90;

} // namespace

LibraryCardList::LibraryCardList(QSet<QString> &expanded, QWidget *parent)
    : QScrollArea(parent), m_expanded(expanded), m_clock(&AnimationClock::system()), m_content(new QWidget)
{
    // About 60 frames a second. The angle comes from the clock, not from counting ticks, so late
    // ticks make a turn coarser but not longer.
    m_turnTimer.setInterval(16);
    connect(&m_turnTimer, &QTimer::timeout, this, &LibraryCardList::turnFrame);
    setObjectName(QStringLiteral("libraryCardList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_content);
    m_stack->setContentsMargins(16, 12, 16, 12);
    m_stack->setSpacing(10);
    // The stretch stays last and takes the spare height, keeping a short list at the top; refresh
    // inserts cards by index ahead of it.
    m_stack->addStretch(1);
    // The scroll area takes ownership of the content here. Qt requires the content's layout to be
    // in place before this call.
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
}

// The entries of m_visible refer to rows by pointer, so they must be worked out again as soon as
// m_rows is replaced.
void LibraryCardList::setRows(QList<LibraryRow> rows)
{
    m_rows = std::move(rows);
    refresh();
}

// The pointer is kept, not the set's contents, so the set must live until another set or null is
// given here.
void LibraryCardList::setSelection(QSet<QString> *selection)
{
    m_selection = selection;
    refresh();
}

// A folder cannot be selected, so in selection mode a click on it still falls through to expanding
// or collapsing.
void LibraryCardList::tap(const LibraryRow &row)
{
    if (m_selection && (row.collection || row.isPackage)) {
        // remove tells whether the id was present, so a failed removal means the row was
        // unselected and must be added.
        if (!m_selection->remove(row.id))
            m_selection->insert(row.id);
        refresh();
        emit selectionChanged();
        return;
    }
    if (!row.collection) {
        toggleExpanded(row.id);
        return;
    }
    emit opened(*row.collection);
}

// The order matters: the old angle is read from the present cards, so it must be taken before
// refresh replaces them. Closing a row whose opening has reached 60 degrees turns it from 60 back
// to 0 over the full turnSeconds. A turn under way on another row is dropped, and refresh draws
// that row at its end angle.
void LibraryCardList::toggleExpanded(const QString &id)
{
    const bool wasOpen = m_expanded.remove(id);
    if (!wasOpen)
        m_expanded.insert(id);
    // The rebuilt card's chevron turns from where the old one pointed (a turn
    // under way goes on from its present angle).
    m_turnTimer.stop();
    m_turn.reset();
    if (!Motion::reduced()) {
        const double from = chevronAngle(id).value_or(wasOpen ? openAngle : 0);
        m_turn = Turn{id, from, wasOpen ? 0 : openAngle, m_clock->now()};
        m_turnTimer.start();
    }
    refresh();
}

// Change the clock between turns: a running turn's start time is a reading of the clock that was
// set when it began.
void LibraryCardList::setClock(const AnimationClock *clock)
{
    m_clock = clock ? clock : &AnimationClock::system();
}

// Reads the angle property that makeCard and turnFrame set together with the icon. When an id
// occurs on several cards, the first one answers.
std::optional<double> LibraryCardList::chevronAngle(const QString &id) const
{
    for (int i = 0; i < m_cards.size() && i < m_visible.size(); ++i) {
        if (m_visible[i].row->id != id)
            continue;
        if (const auto *chevron = m_cards[i]->findChild<QToolButton *>(QStringLiteral("chevron")))
            return chevron->property("angle").toDouble();
    }
    return std::nullopt;
}

double LibraryCardList::turnAngle() const
{
    if (!m_turn)
        return 0;
    // Clamping holds the angle at the start value if the clock reads earlier than the start, and
    // at the end value once the time is up. After 0.075 of 0.15 seconds, progress is 0.5 before
    // easing.
    const double progress = std::clamp((m_clock->now() - m_turn->start) / turnSeconds, 0.0, 1.0);
    return m_turn->from + (m_turn->to - m_turn->from) * easeOut(progress);
}

void LibraryCardList::turnFrame()
{
    if (!m_turn) {
        m_turnTimer.stop();
        return;
    }
    const bool done = m_clock->now() - m_turn->start >= turnSeconds;
    // The last frame takes the target itself, so the resting angle is exact whatever rounding the
    // easing leaves.
    const double angle = done ? m_turn->to : turnAngle();
    // Null when the turning row has no card, for instance because its parent was collapsed; the
    // turn still runs out by time. Only the icon is replaced, so a frame costs no rebuild.
    if (m_turning) {
        m_turning->setProperty("angle", angle);
        m_turning->setIcon(QIcon(chevronPixmap(angle, Tone::secondary, palette())));
    }
    if (done) {
        m_turn.reset();
        m_turnTimer.stop();
    }
}

QMenu *LibraryCardList::contextMenu(const LibraryRow &row, QWidget *parent)
{
    if (!m_deleteEnabled || !(row.isPackage || row.collection))
        return nullptr;
    auto *menu = new QMenu(parent);
    QAction *remove =
        menu->addAction(Icons::icon(QStringLiteral("trash"), ScorePalette::record.ink()), QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("deleteRow"));
    // The action keeps its own copy of the row, since the rows may be replaced while the menu is
    // open.
    const LibraryRow copy = row;
    connect(remove, &QAction::triggered, this, [this, copy] { emit deleteRequested(copy); });
    return menu;
}

void LibraryCardList::refresh()
{
    // Cards are rebuilt whole: a library has a few dozen rows, and the ids
    // of repeated rows (one bank under two packages) need no identity of
    // their own this way.
    // deleteLater: the card whose click caused the rebuild is still in its
    // signal.
    for (CardButton *card : std::as_const(m_cards)) {
        // Deletion waits for the event loop, so the old card is hidden and taken out of the layout
        // now; otherwise it would show among the new ones until then.
        card->hide();
        m_stack->removeWidget(card);
        card->deleteLater();
    }
    m_cards.clear();
    // Must be cleared by hand, as the old button still exists until its delayed deletion; makeCard
    // points it at the new one.
    m_turning = nullptr;
    m_visible = visibleRows(m_rows, m_expanded);
    int index = 0;
    for (const VisibleRow &entry : std::as_const(m_visible)) {
        CardButton *card = makeCard(*entry.row, entry.depth);
        m_stack->insertWidget(index++, card);
        m_cards.append(card);
    }
}

CardButton *LibraryCardList::makeCard(const LibraryRow &row, int depth)
{
    auto *card = new CardButton(m_content);
    card->setObjectName(QStringLiteral("libraryCard"));
    card->setProperty("rowID", row.id);
    card->setAccessibleName(row.title);
    auto *wrapper = card->contentLayout();
    wrapper->setContentsMargins(12, 12, 12, 12);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    wrapper->addLayout(line);
    const QPalette &palette = this->palette();

    // The indent sits outside the card's tint, as the tree's step.
    card->setContentsMargins(depth * indentPerLevel, 0, 0, 0);

    // The same condition as in tap, so a mark appears exactly on the rows a click can select. The
    // two must change together.
    if (m_selection && (row.isPackage || row.collection)) {
        const bool on = m_selection->contains(row.id);
        auto *mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("selectionMark"));
        mark->setProperty("selected", on);
        mark->setPixmap(Icons::pixmap(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 18,
                                      on ? ScorePalette::accent.in(palette) : Theme::color(Tone::secondary, palette)));
        // Lets clicks on the mark reach the card beneath it, as the other labels set this way do.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
    }
    if (!row.collection) {
        auto *kind = new QLabel(card);
        kind->setObjectName(QStringLiteral("kindIcon"));
        kind->setPixmap(Icons::pixmap(row.isPackage ? QStringLiteral("shippingbox") : QStringLiteral("folder"), 18,
                                      Theme::color(Tone::secondary, palette)));
        kind->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(kind);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    InkLabel *title = clampedLabel(row.title, larkHeading(), Tone::primary, 1, card);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    QString second = row.subtitle;
    if (row.collection) {
        // The local date can differ from the stored one: 20:00 UTC on 7 January is already 8
        // January at UTC+8.
        const QDate date = row.collection->importedAt.toLocalTime().date();
        second = QStringLiteral("%1 条 · %2").arg(row.collection->count).arg(importDate(date));
    }
    auto *meta = new InkLabel(second, larkMeta(), Ink{Tone::secondary}, card);
    meta->setAttribute(Qt::WA_TransparentForMouseEvents);
    meta->setObjectName(QStringLiteral("meta"));
    column->addWidget(meta);
    if (row.description) {
        InkLabel *description = clampedLabel(*row.description, larkMeta(), Tone::secondary, 2, card);
        description->setObjectName(QStringLiteral("description"));
        column->addWidget(description);
    }
    line->addLayout(column, 1);

    // Tests whether a child list is present, not whether it has entries, so a row with an empty
    // list can still be expanded.
    const bool hasChildren = row.children.has_value();
    auto *chevronButton = new QToolButton(card);
    chevronButton->setObjectName(QStringLiteral("chevron"));
    chevronButton->setAutoRaise(true);
    chevronButton->setFixedSize(24, 24);
    chevronButton->setIconSize(QSize(14, 14));
    chevronButton->setFocusPolicy(Qt::NoFocus);
    const bool open = hasChildren && m_expanded.contains(row.id);
    chevronButton->setProperty("expanded", open);
    // An icon alone says nothing to a screen reader: the name tells what a
    // click does and to which card, as the card's own title does not reach it.
    const QString action = !hasChildren ? QStringLiteral("打开")
                         : open         ? QStringLiteral("收起")
                                        : QStringLiteral("展开");
    chevronButton->setAccessibleName(action + QStringLiteral("“") + row.title + QStringLiteral("”"));
    double angle = open ? openAngle : 0;
    // A rebuild in the middle of a turn draws the chevron at its present angle and hands the new
    // button to turnFrame, so the movement goes on without a jump.
    if (hasChildren && m_turn && m_turn->id == row.id) {
        angle = turnAngle();
        m_turning = chevronButton;
    }
    chevronButton->setProperty("angle", angle);
    chevronButton->setIcon(QIcon(chevronPixmap(angle, hasChildren ? Tone::secondary : Tone::tertiary, palette)));
    if (hasChildren) {
        const QString id = row.id;
        connect(chevronButton, &QToolButton::clicked, this, [this, id] { toggleExpanded(id); });
    } else {
        // Without children the chevron is only a sign, and a click on it passes to the card, which
        // opens a bank.
        chevronButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    line->addWidget(chevronButton);

    // The handlers hold a copy because a click can lead to new rows being set, which would leave a
    // reference into m_rows dangling.
    const LibraryRow copy = row;
    connect(card, &QAbstractButton::clicked, this, [this, copy] { tap(copy); });
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(card, &QWidget::customContextMenuRequested, this, [this, card, copy](const QPoint &at) {
        if (QMenu *menu = contextMenu(copy, card)) {
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(card->mapToGlobal(at));
        }
    });
    return card;
}

QString LibraryCardList::importDate(const QDate &date)
{
    // A fixed locale keeps the date the same whatever the system language is.
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    return chinese.toString(date, QStringLiteral("yyyy年M月d日"));
}

void LibraryCardList::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    // The icons are pixmaps coloured from the palette when a card is built, so new colours reach
    // them only through a rebuild.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace lark

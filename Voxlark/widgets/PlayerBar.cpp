/*
 * Drives one audio player from a strip of controls and mirrors the player's state back into them.
 * User input leaves as toggle, seek and setRate calls; the display is updated when the player's
 * signals come back, by slots that read the current value afresh instead of taking it from the
 * signal. The player is held in a QPointer and checked before use, so the bar can outlive it;
 * without one the slots fall back to 0:00 and 1×.
 */
#include "widgets/PlayerBar.h"

#include "audio/AudioPlayback.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/ClockText.h"
#include "widgets/Icons.h"
#include "widgets/SpaceShortcut.h"
#include "widgets/Theme.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace lark {

// Each action carries its speed as data, which onRate later compares with the player's rate to
// place the tick. Choosing a speed only calls setRate; the button's text and the tick follow when
// rateChanged arrives.
void PlayerBar::setUpSpeedMenu()
{
    m_speed->setObjectName(QStringLiteral("speedButton"));
    m_speed->setAutoRaise(true);
    m_speed->setPopupMode(QToolButton::InstantPopup);
    m_speed->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_speed->setToolTip(QStringLiteral("播放速度"));
    m_speed->setFont(larkMeta());
    m_speed->setMenu(m_speedMenu);
    // The label alone, as a borderless menu shows it; Fusion's arrow would
    // crowd the digits.
    m_speed->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_speed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Room for the longest label among the speeds plus 16 px, so the button keeps its width, and
    // the slider its place, when the rate changes.
    m_speed->setMinimumWidth(m_speed->fontMetrics().horizontalAdvance(QStringLiteral("0.75×")) + 16);
    m_speedMenu->setObjectName(QStringLiteral("speedMenu"));
    for (float speed : speeds()) {
        QAction *action = m_speedMenu->addAction(rateLabel(speed));
        action->setData(double(speed));
        connect(action, &QAction::triggered, this, [this, speed] {
            if (m_playback)
                m_playback->setRate(speed);
        });
    }
}

// The slider alone has a stretch factor, so it takes the width the other controls leave. The row
// is kept in m_controls because controlsHeight measures it without the error line below it.
void PlayerBar::arrangeStrip()
{
    auto *row = new QHBoxLayout;
    m_controls = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_play, 0, Qt::AlignVCenter);
    row->addWidget(m_meter, 0, Qt::AlignVCenter);
    row->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    row->addWidget(m_slider, 1, Qt::AlignVCenter);
    row->addWidget(m_total, 0, Qt::AlignVCenter);
    row->addWidget(m_speed, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout(m_strip);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    column->addLayout(row);
    column->addWidget(m_error);
    m_strip->setObjectName(QStringLiteral("playerStrip"));
    m_strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The strip holds the controls; the bar around it centres a floating strip.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_strip);
}

// Members are initialised in the order the class declares them, and that order matters here:
// m_strip must exist before the controls that take it as parent, and m_speed before its menu. The
// constructor does not load the address; showEvent does that.
PlayerBar::PlayerBar(AudioPlayback &playback, QUrl url, bool spaceKey, bool docked, QWidget *parent)
    : QWidget(parent), m_playback(&playback), m_url(std::move(url)), m_docked(docked), m_strip(new QWidget(this)),
      m_play(new QToolButton(m_strip)), m_meter(new AudioVisualizer(m_strip)), m_elapsed(new QLabel(m_strip)),
      m_slider(new QSlider(Qt::Horizontal, m_strip)), m_total(new QLabel(m_strip)), m_speed(new QToolButton(m_strip)),
      m_speedMenu(new QMenu(m_speed)), m_error(new QLabel(m_strip)), m_space(nullptr)
{
    setObjectName(QStringLiteral("playerBar"));
    setAttribute(Qt::WA_StyledBackground, false);

    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setAutoRaise(true);
    m_play->setIconSize(QSize(28, 28));
    m_play->setCursor(Qt::PointingHandCursor);
    m_space = new SpaceShortcut(m_play, spaceKey);
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_playback)
            m_playback->toggle(m_url);
    });

    m_meter->setObjectName(QStringLiteral("playerMeter"));
    m_meter->setFixedSize(44, 20);
    m_meter->setBarCount(12);

    for (QLabel *label : {m_elapsed, m_total}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(larkMeta());
        // Wide enough for "00:00", so the slider does not shift as digits change.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 2);
    }
    m_elapsed->setObjectName(QStringLiteral("elapsedTime"));
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setObjectName(QStringLiteral("totalTime"));
    m_total->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_slider->setObjectName(QStringLiteral("seekSlider"));
    m_slider->setSingleStep(1000);
    m_slider->setPageStep(5000);
    m_slider->setMinimumWidth(80);
    // valueChanged covers dragging, keys and clicks on the groove alike. It also fires for changes
    // made in code, which is why onTime and onDuration block the slider's signals.
    connect(m_slider, &QSlider::valueChanged, this, &PlayerBar::seekTo);

    setUpSpeedMenu();

    m_error->setObjectName(QStringLiteral("playerError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(larkMeta());
    m_error->setWordWrap(true);
    m_error->hide();

    arrangeStrip();

    connect(&playback, &AudioPlayback::isPlayingChanged, this, &PlayerBar::onPlaying);
    connect(&playback, &AudioPlayback::currentTimeChanged, this, &PlayerBar::onTime);
    connect(&playback, &AudioPlayback::durationChanged, this, &PlayerBar::onDuration);
    connect(&playback, &AudioPlayback::errorChanged, this, &PlayerBar::onError);
    connect(&playback, &AudioPlayback::rateChanged, this, &PlayerBar::onRate);

    // The signals report later changes only, so the slots are run once by hand to show the state
    // the player is already in. This has to follow the creation of all the controls they touch.
    setDocked(docked);
    applyLook();
    onPlaying();
    onDuration();
    onTime();
    onError();
    onRate();
}

const QList<float> &PlayerBar::speeds()
{
    static const QList<float> list{0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    return list;
}

QString PlayerBar::format(double seconds)
{
    return ClockText::formatSeconds(seconds);
}

QString PlayerBar::rateLabel(float rate)
{
    // Whole rates print without decimals: 2.0 gives "2×", while 1.25 takes the %g path and gives
    // "1.25×". Infinity equals its own floor, so isfinite must come first to keep it from the
    // integer cast, which would be undefined.
    if (std::isfinite(rate) && rate == std::floor(rate))
        return QString::asprintf("%lld×", static_cast<long long>(rate));
    return QString::asprintf("%g×", double(rate));
}

// The height hint of the control row plus the strip's top and bottom margins, 6 px each; the error
// line is left out even while it is visible.
int PlayerBar::controlsHeight() const
{
    const QMargins m = m_strip->layout()->contentsMargins();
    return m_controls->sizeHint().height() + m.top() + m.bottom();
}

void PlayerBar::setUrl(const QUrl &url)
{
    if (m_url == url)
        return;
    m_url = url;
    // Loading what is already loaded, or nothing, changes nothing.
    if (m_playback)
        m_playback->load(m_url);
}

void PlayerBar::setSpaceKey(bool spaceKey)
{
    m_space->setEnabled(spaceKey);
}

bool PlayerBar::spaceKey() const
{
    return m_space->isEnabled();
}

void PlayerBar::setDocked(bool docked)
{
    m_docked = docked;
    // QWIDGETSIZE_MAX is Qt's value for no limit, so docking also lifts a cap set earlier by
    // floating.
    m_strip->setMaximumWidth(docked ? QWIDGETSIZE_MAX : floatingMaxWidth);
    update();
}

void PlayerBar::setMessage(const QString &message)
{
    m_message = message;
    onError();
}

// Loading waits until the bar is shown, so a bar on a page that is never opened does not touch the
// player. It runs again on each later show.
void PlayerBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_playback)
        m_playback->load(m_url);
}

void PlayerBar::onPlaying()
{
    const bool playing = m_playback && m_playback->isPlaying();
    m_play->setIcon(Icons::icon(playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"),
                                ScorePalette::accent.in(palette())));
    m_play->setAccessibleName(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    // The tip names the space key even where this bar does not hold it.
    m_play->setToolTip(playing ? QStringLiteral("暂停（空格）") : QStringLiteral("播放（空格）"));
    m_meter->setActive(playing);
}

void PlayerBar::onTime()
{
    const double t = m_playback ? m_playback->currentTime() : 0;
    m_elapsed->setText(format(t));
    // The user's own drag wins over the player's time reports.
    if (m_slider->isSliderDown())
        return;
    // Without the blocker, setValue would emit valueChanged and seekTo would send the player back
    // to its own reported time, rounded to a millisecond: 1.2346 s becomes 1235.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(std::max(t, 0.0) * 1000)));
}

void PlayerBar::onDuration()
{
    const double d = m_playback ? m_playback->duration() : 0;
    m_total->setText(format(d));
    {
        const QSignalBlocker block(m_slider);
        // The slider counts milliseconds. A duration of 0 still gives the range 0 to 100, so the
        // range is never empty; the slider is disabled in that case.
        m_slider->setRange(0, int(std::lround(std::max(d, 0.1) * 1000)));
    }
    m_slider->setEnabled(d > 0);
    // setRange clamps the value to the new range, so the position is set again. A time of 12 s
    // reported before the duration was known was held at 100 and only now reaches 12000.
    onTime();
}

void PlayerBar::onError()
{
    // The player's own error wins over the caller's message, which stays stored and shows again
    // once that error clears.
    const QString text = m_playback && m_playback->error() ? *m_playback->error() : m_message;
    // An error naming a file or an address wraps anywhere, inside the bar.
    m_error->setText(breakAnywhere(text));
    m_error->setVisible(!text.isEmpty());
}

void PlayerBar::onRate()
{
    const float rate = m_playback ? m_playback->rate() : 1.0f;
    m_speed->setText(rateLabel(rate));
    for (QAction *action : m_speedMenu->actions()) {
        // The float was widened to double for storage, which is exact, so narrowing it back gives
        // the same value and == is reliable here. A rate outside the list ticks nothing.
        const float speed = float(action->data().toDouble());
        action->setText(rateLabel(speed) + (speed == rate ? QStringLiteral("  ✓") : QString()));
    }
}

void PlayerBar::seekTo(int milliseconds)
{
    if (m_playback)
        m_playback->seek(milliseconds / 1000.0);
}

void PlayerBar::applyLook()
{
    m_meter->setTint(ScorePalette::accent.in(palette()));
    const QColor secondary = Theme::color(Tone::secondary, palette());
    for (QLabel *label : {m_elapsed, m_total}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary);
        label->setPalette(p);
    }
    QPalette e = m_error->palette();
    e.setColor(QPalette::WindowText, ScorePalette::record.in(palette()));
    m_error->setPalette(e);
    // The play icon is drawn in a colour taken from the palette, so it has to be made again along
    // with the labels' colours.
    onPlaying();
}

void PlayerBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

void PlayerBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_docked) {
        // The bar background: a shade off the window, as toolbars have.
        const QColor window = palette().color(QPalette::Window);
        p.fillRect(rect(),
                   Theme::appearanceOf(palette()) == Appearance::dark ? window.lighter(118) : window.darker(104));
        return;
    }
    QColor backdrop = Theme::color(Tone::secondary, palette());
    // Scales the tone's own alpha instead of replacing it, so a tone that is already translucent
    // ends up fainter than 8 %.
    backdrop.setAlphaF(backdrop.alphaF() * 0.08f);
    QPainterPath path;
    // The strip's geometry is in the bar's coordinates, so the backdrop follows the strip wherever
    // the layout centres it.
    path.addRoundedRect(QRectF(m_strip->geometry()), 10, 10);
    p.fillPath(path, backdrop);
}

} // namespace lark

// Shots of the practice widgets: player bars and the sample player, the
// level meters, confetti over a score, counting scores and the shortcut
// recorders. Animated widgets draw from a manual clock, so each shot shows
// a chosen frame.
#include "Shots.h"

#include "audio/AudioPlayback.h"
#include "shortcuts/ShortcutRecorder.h"
#include "support/FakeMediaPlayer.h"
#include "widgets/AnimationClock.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/Motion.h"
#include "widgets/PlayerBar.h"
#include "widgets/SamplePlayer.h"
#include "widgets/Theme.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace lark;

namespace {

// Things a shot needs for as long as its widget lives.
template <class T>
T *keep(QWidget *owner, T *thing)
{
    QObject::connect(owner, &QObject::destroyed, [thing] { delete thing; });
    return thing;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(larkMeta());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::color(Tone::secondary));
    label->setPalette(p);
    return label;
}

// A player that holds a take of 3:25, stands at 1:01 and plays or not.
AudioPlayback *player(QWidget *owner, bool playing, float rate = 1.0f, const QString &failure = QString())
{
    auto *players = keep(owner, new test::FakeMediaPlayerFactory);
    auto *playback = new AudioPlayback(players->factory(), owner);
    playback->load(QUrl::fromLocalFile(QStringLiteral("/data/audio.m4a")));
    players->last()->loadDuration(205);
    players->last()->reportTime(61.4);
    playback->setRate(rate);
    if (playing)
        playback->toggle();
    if (!failure.isEmpty()) {
        playback->toggle();
        players->last()->fail(failure);
    }
    return playback;
}

void stillMeters(QWidget *root, const ManualClock *clock)
{
    for (AudioVisualizer *meter : root->findChildren<AudioVisualizer *>())
        meter->setClock(clock);
}

} // namespace

VOXLARK_SHOT("player-bars", QSize(900, 520))
{
    auto *page = new QWidget;
    auto *clock = keep(page, new ManualClock(1000));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    const QUrl take = QUrl::fromLocalFile(QStringLiteral("/data/audio.m4a"));

    column->addWidget(caption(QStringLiteral("  停靠，暂停，1.25×")));
    column->addWidget(new PlayerBar(*player(page, false, 1.25f), take, true, true));
    column->addWidget(caption(QStringLiteral("  停靠，播放中")));
    column->addWidget(new PlayerBar(*player(page, true), take, false, true));
    column->addWidget(caption(QStringLiteral("  停靠，无法播放")));
    column->addWidget(new PlayerBar(*player(page, false, 1.0f, QStringLiteral("文件不存在")), take, false, true));
    column->addWidget(caption(QStringLiteral("  浮动（最宽 520）")));
    column->addWidget(new PlayerBar(*player(page, false, 0.75f), take, false, false));
    column->addWidget(caption(QStringLiteral("  示范，停靠")));
    auto *samples = keep(page, new test::FakeMediaPlayerFactory);
    auto *samplePlayback = new AudioPlayback(samples->factory(), page);
    column->addWidget(new SamplePlayer(QStringLiteral("https://cdn.example.com/s.mp3"), *samplePlayback, false, true));
    column->addWidget(caption(QStringLiteral("  示范，地址被拒绝")));
    auto *refusedPlayback = new AudioPlayback(samples->factory(), page);
    column->addWidget(new SamplePlayer(QStringLiteral("ftp://example.com/s.mp3"), *refusedPlayback, false, false));
    column->addStretch(1);
    stillMeters(page, clock);
    return page;
}

VOXLARK_SHOT("level-meters", QSize(420, 200))
{
    auto *page = new QWidget;
    auto *clock = keep(page, new ManualClock(1000.37));
    auto *form = new QFormLayout(page);
    form->setContentsMargins(16, 16, 16, 16);
    form->setVerticalSpacing(14);
    const auto meter = [&](int bars, QSize size, const ScorePalette::Color &tint, std::optional<float> level,
                           bool active) {
        auto *m = new AudioVisualizer;
        m->setClock(clock);
        m->setBarCount(bars);
        m->setFixedSize(size);
        m->setTint(tint());
        m->setLevel(level);
        m->setActive(active);
        return m;
    };
    clock->advance(1.0); // past the fade-in
    form->addRow(caption(QStringLiteral("录音，响")), meter(24, QSize(160, 32), ScorePalette::record, 0.8f, true));
    form->addRow(caption(QStringLiteral("录音，轻")), meter(24, QSize(160, 32), ScorePalette::record, 0.15f, true));
    form->addRow(caption(QStringLiteral("录音，静止")), meter(24, QSize(160, 32), ScorePalette::record, 0.0f, false));
    form->addRow(caption(QStringLiteral("播放")), meter(12, QSize(44, 20), ScorePalette::accent, std::nullopt, true));
    form->addRow(caption(QStringLiteral("暂停")), meter(12, QSize(44, 20), ScorePalette::accent, std::nullopt, false));
    return page;
}

namespace {

// A result card: the total in its score colour and two sub-scores.
QFrame *scoreCard(const ManualClock *clock, double total, QList<CountUpLabel *> *labels)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("scoreCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(card);
    column->setAlignment(Qt::AlignCenter);
    auto *title = caption(QStringLiteral("总分"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *number = new CountUpLabel;
    number->setClock(clock);
    QFont big = Theme::sansFont(56);
    big.setWeight(QFont::DemiBold);
    number->setFont(big);
    number->setAlignment(Qt::AlignCenter);
    QPalette p = number->palette();
    p.setColor(QPalette::WindowText, scoreColor(total)());
    number->setPalette(p);
    number->setTarget(total);
    column->addWidget(number);
    labels->append(number);
    auto *subs = new QHBoxLayout;
    for (const auto &[name, value] : {std::pair{QStringLiteral("完整度"), 92.0},
                                      {QStringLiteral("准确度"), 78.0},
                                      {QStringLiteral("流利度"), 61.0}}) {
        auto *cell = new QVBoxLayout;
        auto *n = new CountUpLabel;
        n->setClock(clock);
        n->setFont(larkHeading());
        n->setAlignment(Qt::AlignCenter);
        QPalette q = n->palette();
        q.setColor(QPalette::WindowText, scoreColor(value)());
        n->setPalette(q);
        n->setTarget(value);
        labels->append(n);
        auto *l = caption(name);
        l->setAlignment(Qt::AlignCenter);
        cell->addWidget(n);
        cell->addWidget(l);
        subs->addLayout(cell);
    }
    column->addLayout(subs);
    return card;
}

// Shows the page and runs its counts to `seconds`.
void runCounts(QWidget *page, ManualClock *clock, const QList<CountUpLabel *> &labels, double seconds, QSize size)
{
    page->resize(size);
    page->show();
    QCoreApplication::processEvents();
    clock->advance(seconds);
    for (CountUpLabel *label : labels)
        label->tick();
}

} // namespace

VOXLARK_SHOT("count-up", QSize(640, 240))
{
    Motion::setReduced(false);
    auto *page = new QWidget;
    auto *clock = keep(page, new ManualClock(50));
    auto *row = new QHBoxLayout(page);
    QList<CountUpLabel *> early, done;
    auto *left = new QVBoxLayout;
    left->addWidget(caption(QStringLiteral("计数中（0.25 秒）")));
    left->addWidget(scoreCard(clock, 87, &early));
    auto *right = new QVBoxLayout;
    right->addWidget(caption(QStringLiteral("计数结束")));
    right->addWidget(scoreCard(clock, 87, &done));
    row->addLayout(left);
    row->addLayout(right);
    runCounts(page, clock, early + done, 0.25, QSize(640, 240));
    clock->advance(1.0);
    for (CountUpLabel *label : done)
        label->tick();
    // The early card stays mid-count: only the finished card was ticked.
    return page;
}

VOXLARK_SHOT("confetti", QSize(600, 420))
{
    Motion::setReduced(false);
    auto *page = new QWidget;
    auto *clock = keep(page, new ManualClock(10));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(60, 160, 60, 40);
    QList<CountUpLabel *> labels;
    QFrame *card = scoreCard(clock, 91, &labels);
    column->addWidget(card);
    auto *confetti = new ConfettiLayer(page);
    confetti->setAnchor(card);
    confetti->setClock(clock);
    confetti->setSeed(3);
    runCounts(page, clock, labels, 2.0, QSize(600, 420));
    confetti->setTrigger(1);
    clock->advance(ConfettiLayer::delaySeconds + 0.55);
    confetti->tick();
    return page;
}

VOXLARK_SHOT("shortcut-recorder", QSize(560, 290))
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->setContentsMargins(16, 16, 16, 16);
    form->setVerticalSpacing(12);
    auto *record = new ShortcutRecorder;
    record->setShortcut(KeyShortcut::space());
    form->addRow(QStringLiteral("开始 / 结束录音"), record);
    auto *cancel = new ShortcutRecorder;
    form->addRow(QStringLiteral("放弃本次录音"), cancel);
    auto *custom = new ShortcutRecorder;
    custom->setShortcut(KeyShortcut(QStringLiteral("r"), true, false, false, true));
    form->addRow(QStringLiteral("自定义"), custom);
    auto *recording = new ShortcutRecorder;
    form->addRow(QStringLiteral("录制中"), recording);
    auto *refused = new ShortcutRecorder;
    form->addRow(QStringLiteral("菜单已占用"), refused);
    page->resize(560, 290);
    page->show();
    // The menu's Ctrl+1 pressed while recording: refused with a note.
    refused->start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier);
    QCoreApplication::sendEvent(page, &press);
    recording->start();
    return page;
}

/*
 * Lets the user replace a stored shortcut by pressing the new keys. Starting installs an event
 * filter on the whole application; each key press then goes through keyPressed to decide, which
 * either keeps waiting or yields a value for store. Recording is stopped before the value is
 * stored, and shortcutEdited is emitted only if it differs from the old one. When bound, that
 * signal writes the configuration, and configuration changes come back through setShortcut, which
 * stays silent. Refresh redraws the button, clear control and note from the current state.
 */
#include "shortcuts/ShortcutRecorder.h"

#include "state/AppState.h"
#include "widgets/ButtonText.h"
#include "widgets/Icons.h"
#include "widgets/KeyShortcutKeys.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

ShortcutRecorder::ShortcutRecorder(QWidget *parent)
    : QWidget(parent), m_button(new QPushButton(this)), m_clear(new QToolButton(this)), m_note(new QLabel(this))
{
    m_button->setObjectName(QStringLiteral("shortcutButton"));
    // As wide as the prompt from the start, so the row does not jump when
    // recording begins.
    m_button->setMinimumWidth(
        std::max(190, m_button->fontMetrics().horizontalAdvance(prompt()) + 2 * m_button->fontMetrics().height()));
    m_clear->setObjectName(QStringLiteral("clearShortcut"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), Ink{Tone::secondary}));
    m_clear->setToolTip(QStringLiteral("清除"));
    m_clear->setAccessibleName(QStringLiteral("清除快捷键"));
    // Reachable with Tab, yet a mouse click does not move the focus to it.
    m_clear->setFocusPolicy(Qt::TabFocus);
    m_note->setObjectName(QStringLiteral("shortcutNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(larkMeta());
    m_note->hide();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    row->addWidget(m_clear);
    row->addStretch(1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(row);
    column->addWidget(m_note);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_recording)
            stop();
        else
            start();
    });
    // Clearing takes the same path as a recorded key, so it is announced and saved likewise.
    connect(m_clear, &QToolButton::clicked, this, [this] { store(KeyShortcut::none()); });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Never leave the application's keys captured.
    if (m_recording)
        qApp->removeEventFilter(this);
}

QString ShortcutRecorder::prompt()
{
    return QStringLiteral("请按下快捷键…（Esc 取消，⌫ 清除）");
}

void ShortcutRecorder::setShortcut(const KeyShortcut &shortcut)
{
    if (m_shortcut == shortcut)
        return;
    m_shortcut = shortcut;
    refresh();
}

void ShortcutRecorder::start()
{
    if (m_recording)
        return;
    m_recording = true;
    m_note->hide();
    // A filter on the application object sees events before their receivers do, whichever widget
    // has the focus.
    qApp->installEventFilter(this);
    refresh();
}

void ShortcutRecorder::stop()
{
    // Stopping is also called when nothing records, as on every hide, so the filter is removed
    // only if it was installed.
    if (m_recording)
        qApp->removeEventFilter(this);
    m_recording = false;
    refresh();
}

void ShortcutRecorder::bind(AppState &app, KeyShortcut ShortcutConfig::*action)
{
    AppState *state = &app;
    setShortcut(app.config().shortcuts.*action);
    observe(&app, this, [this, state, action](AppState::Field field) {
        // While recording, the value on screen is the user's; the next
        // edit writes over whatever arrived meanwhile.
        if (field == AppState::Field::Config && !m_recording)
            setShortcut(state->config().shortcuts.*action);
    });
    // With the state as context, the connection ends when either the recorder or the state is
    // destroyed.
    connect(this, &ShortcutRecorder::shortcutEdited, state, [state, action](const KeyShortcut &shortcut) {
        // Works on a copy of the latest configuration and changes one member, so other settings
        // keep their current values. The recorder already holds the new shortcut, so a
        // notification coming back ends at the equality test in setShortcut.
        AppConfig config = state->config();
        config.shortcuts.*action = shortcut;
        state->setConfig(std::move(config));
    });
}

ShortcutRecorder::Outcome ShortcutRecorder::decide(const KeyShortcut &current,
                                                   const std::optional<KeyShortcut> &pressed)
{
    if (!pressed)
        return {current, true, false};
    if (isMenuShortcut(*pressed))
        return {current, true, true};
    // Tested before the bare Escape and Backspace cases, so Ctrl+Backspace is recorded as a
    // shortcut while Backspace alone clears. The menu test comes earlier still, because a menu's
    // shortcut is refused even with modifiers.
    if (pressed->hasModifiers())
        return {*pressed, false, false};
    // Ends recording with the old value, which store then recognises as unchanged and does not
    // announce.
    if (pressed->key == u"escape")
        return {current, false, false};
    if (pressed->key == u"delete")
        return {KeyShortcut::none(), false, false};
    return {*pressed, false, false};
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claiming the key here keeps every shortcut (menus, buttons) quiet;
        // the key press that follows comes to this filter.
        event->accept();
        return true;
    case QEvent::KeyPress: keyPressed(*static_cast<QKeyEvent *>(event)); return true;
    default: return QWidget::eventFilter(watched, event);
    }
}

void ShortcutRecorder::keyPressed(const QKeyEvent &event)
{
    const Outcome outcome = decide(m_shortcut, recordedShortcut(event));
    if (outcome.menuOwned) {
        // A menu-owned outcome arises only from a recordable key, so the optional holds a value
        // here.
        m_note->setText(QStringLiteral("%1 已用于菜单，请换一个").arg(shortcutText(*recordedShortcut(event))));
        m_note->show();
    }
    if (outcome.keepRecording)
        return;
    // Recording must be off before store emits, since bind ignores configuration changes while it
    // is on.
    stop();
    store(outcome.shortcut);
}

void ShortcutRecorder::store(const KeyShortcut &shortcut)
{
    m_note->hide();
    // The redraw still happens, but without a signal no needless save follows.
    if (m_shortcut == shortcut) {
        refresh();
        return;
    }
    m_shortcut = shortcut;
    refresh();
    emit shortcutEdited(m_shortcut);
}

void ShortcutRecorder::refresh()
{
    m_button->setText(m_recording ? prompt() : buttonText(shortcutText(m_shortcut)));
    m_button->setToolTip(m_recording ? QString() : QStringLiteral("点按后按下新的快捷键"));
    m_clear->setVisible(!m_recording && !m_shortcut.key.isEmpty());
    // The accent tint says "listening" at a glance.
    if (m_recording) {
        QPalette p = palette();
        // A light wash of the accent with text in the accent: reads on
        // light and dark windows alike.
        const QColor accent = ScorePalette::accent.in(palette());
        // Read from the recorder's palette rather than the button's, so repeated refreshes do not
        // tint an already tinted colour.
        const QColor button = palette().color(QPalette::Button);
        // The weights add up to 100, so a channel stays within 0 to 255: button 240 and accent 100
        // give (18720 + 2200) / 100 = 209.
        const auto mix = [](int a, int b) { return (a * 78 + b * 22) / 100; };
        p.setColor(QPalette::Button, QColor(mix(button.red(), accent.red()), mix(button.green(), accent.green()),
                                            mix(button.blue(), accent.blue())));
        p.setColor(QPalette::ButtonText, accent);
        m_button->setPalette(p);
    } else {
        // An empty palette drops the tint and lets the button inherit its colours again.
        m_button->setPalette(QPalette());
    }
    QPalette note = m_note->palette();
    note.setColor(QPalette::WindowText, Theme::color(Tone::secondary, palette()));
    m_note->setPalette(note);
}

void ShortcutRecorder::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden recorder would otherwise go on swallowing the application's key presses.
    stop();
}

void ShortcutRecorder::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace lark

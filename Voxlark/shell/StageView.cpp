#include "shell/StageView.h"

#include "history/DashboardView.h"

#include "shell/PageFactory.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/WelcomeView.h"
#include "state/AppState.h"
#include "state/HistoryCache.h"
#include "state/Presenter.h"
#include "update/Updater.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace lark {

StageView::StageView(AppState &app, Presenter &presenter, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter)
{
    setObjectName(QStringLiteral("stageView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            update();
        else if (field == AppState::Field::LastError)
            showError();
        else if (field == AppState::Field::Notices)
            showNotice();
    });
    tint();
    update();
    showError();
}

StageView::Stage StageView::stageFor(AppState &app)
{
    if (!app.config().setupCompleted)
        return Stage::setup;
    if (!app.config().currentUser)
        return Stage::welcome;
    return Stage::main;
}

SessionHost *StageView::host() const
{
    return m_stage == Stage::main ? qobject_cast<SessionHost *>(m_content.data()) : nullptr;
}

void StageView::update()
{
    const Stage stage = stageFor(m_app);
    const std::optional<QString> user = stage == Stage::main ? m_app.config().currentUser : std::nullopt;
    if (m_content && stage == m_stage && user == m_user)
        return;
    m_stage = stage;
    m_user = user;
    if (m_content) {
        // The change may come from inside the old content (a click in the
        // user menu): it goes once that call has returned.
        m_content->hide();
        m_content->deleteLater();
    }
    switch (stage) {
    case Stage::setup: m_content = makeSetupStage(m_app, this); break;
    case Stage::welcome: m_content = new WelcomeView(m_app, this); break;
    case Stage::main: {
        // At start-up the read goes first, so that it runs while the window
        // is built and shown (a change of user later is settled first, one
        // turn of the event loop on).
        if (!m_launched)
            HistoryCache::of(m_app).request();
        auto *host = new SessionHost(m_app, m_presenter, this);
        connect(host->pagesView(), &PagesView::pageTitleChanged, this, &StageView::titleChanged);
        m_content = host;
        break;
    }
    }
    layout()->addWidget(m_content);
    m_content->show();
    emit contentChanged();
    emit titleChanged(title());
    if (m_launched)
        readHistoryAhead();
}

QString StageView::title() const
{
    const SessionHost *shown = host();
    return shown && shown->pagesView() ? shown->pagesView()->pageTitle() : QString();
}

void StageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_launched)
        return;
    m_launched = true;
    // Told once the window is there, before the learner starts typing.
    if (std::optional<QString> notice = m_app.takeStartupNotice())
        m_app.setLastError(notice);
    showNotice();
    // The updater keeps it to one automatic check per process.
    m_app.updater().checkOnLaunch(m_app.config().autoUpdate, &m_presenter);
    readHistoryAhead();
}

void StageView::readHistoryAhead()
{
    // The history page, the bank picker and the read-aloud chooser share one
    // read of the whole history, seconds of work on a busy machine: started
    // early, on its own thread, it is mostly done before the learner opens
    // one of them, and the page then only lays out its list.
    QTimer::singleShot(0, this, [this] {
        if (!host())
            return;
        HistoryCache::of(m_app).request();
        // The calendar's month and streak likewise: its first visit then
        // draws the month at once.
        DashboardView::readAhead(m_app);
    });
}

void StageView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_tinting)
        tint();
}

void StageView::tint()
{
    // Selections, focus and links inside the window take the accent colour.
    m_tinting = true;
    QPalette p = palette();
    const QColor accent = ScorePalette::accent.in(p);
    if (p.color(QPalette::Highlight) != accent || p.color(QPalette::Link) != accent) {
        p.setColor(QPalette::Highlight, accent);
        p.setColor(QPalette::Link, accent);
        p.setColor(QPalette::HighlightedText, Theme::appearanceOf(p) == Appearance::dark ? Qt::black : Qt::white);
        setPalette(p);
    }
    m_tinting = false;
}

void StageView::showError()
{
    if (m_alertUp || !m_app.lastError())
        return;
    m_alertUp = true;
    const QString shown = *m_app.lastError();
    QPointer<StageView> self(this);
    m_presenter.ask(PresenterQuestion::alert(QStringLiteral("出错了"), shown), [self, shown](int) {
        if (!self)
            return;
        self->m_alertUp = false;
        // Dismissed by any means: the error has been seen. One that came
        // while the alert was up is shown next rather than lost.
        if (self->m_app.lastError() == shown)
            self->m_app.setLastError(std::nullopt);
        else
            self->showError();
        self->showNotice();
    });
}

void StageView::showNotice()
{
    if (!m_launched || m_alertUp || m_app.lastError() || m_app.notices().isEmpty())
        return;
    // Up before the notice is taken: taking it announces Notices again.
    m_alertUp = true;
    const AppState::Notice notice = *m_app.takeNotice();
    QPointer<StageView> self(this);
    m_presenter.ask(PresenterQuestion::alert(notice.title, notice.text), [self](int) {
        if (!self)
            return;
        self->m_alertUp = false;
        if (self->m_app.lastError())
            self->showError();
        else
            self->showNotice();
    });
}

} // namespace lark

#include "shell/SessionHost.h"

#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "shell/PagesView.h"
#include "state/AppState.h"

#include <QVBoxLayout>

namespace lark {

SessionHost::SessionHost(AppState &app, Presenter &presenter, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter), m_readAloud(ReadAloudSession::create(app)),
      m_retell(RetellSession::create(app)), m_diary(DiarySession::create(app))
{
    setObjectName(QStringLiteral("sessionHost"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pagesView = new PagesView(app, *this, this);
    layout->addWidget(m_pagesView);
    installBusyTest();
}

SessionHost::~SessionHost() = default;

void SessionHost::installBusyTest()
{
    // Weak: the test outlives this host until the next one installs its own,
    // and must not keep a discarded user's sessions alive.
    std::weak_ptr<ReadAloudSession> readAloud = m_readAloud;
    std::weak_ptr<RetellSession> retell = m_retell;
    std::weak_ptr<DiarySession> diary = m_diary;
    m_app.setIsBusy([readAloud, retell, diary] {
        if (const auto s = readAloud.lock(); s && s->isBusy())
            return true;
        // The retell session's own test also counts a report being written.
        if (const auto s = retell.lock(); s && s->isBusyForHost())
            return true;
        // Spoken practice does not count its take as busy by itself.
        if (const auto s = diary.lock(); s && holdsUserData(*s))
            return true;
        return false;
    });
    m_wasBusy = m_app.isBusy();
    // Pages that offer what a busy session forbids follow its phases.
    observe(m_readAloud.get(), this, [this] { followBusy(); });
    observe(m_retell.get(), this, [this] { followBusy(); });
    observe(m_diary.get(), this, [this] { followBusy(); });
}

bool SessionHost::holdsUserData(const DiarySession &diary)
{
    using Phase = DiarySession::Phase;
    const Phase phase = diary.phase();
    // Starting holds the recorder before it records; scoring writes the
    // grading into the attempt folder after the recording has stopped.
    return diary.isBusy() || phase == Phase::preparing || phase == Phase::recording || phase == Phase::scoring;
}

void SessionHost::followBusy()
{
    const bool busy = m_app.isBusy();
    if (busy == m_wasBusy)
        return;
    m_wasBusy = busy;
    // The test itself is unchanged; only its answer is news.
    m_app.announceIsBusy();
}

} // namespace lark

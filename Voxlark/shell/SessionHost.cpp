#include "shell/SessionHost.h"

#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "shell/MainView.h"
#include "state/AppState.h"

#include <QVBoxLayout>

namespace lark {

SessionHost::SessionHost(AppState &app, QWidget *parent)
    : QWidget(parent),
      m_app(app),
      m_readAloud(ReadAloudSession::create(app)),
      m_retell(RetellSession::create(app)),
      m_diary(DiarySession::create(app))
{
    setObjectName(QStringLiteral("sessionHost"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_mainView = new MainView(app, *this, this);
    layout->addWidget(m_mainView);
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
        if (const auto s = diary.lock()) {
            // Spoken practice does not count recording as busy by itself.
            if (s->isBusy() || s->phase() == DiarySession::Phase::recording)
                return true;
        }
        return false;
    });
}

} // namespace lark

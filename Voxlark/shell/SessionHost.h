#pragma once
// The practice sessions of the current user and the pages view that shows
// them. The stage view makes a new host whenever the current user changes, so
// whatever a session held belongs to one user only. The host tells the
// application state how to ask whether any session is busy, and hands its
// pages the presenter of the window it is in.
#include <QWidget>

#include <memory>

namespace lark {

class AppState;
class DiarySession;
class PagesView;
class Presenter;
class ReadAloudSession;
class RetellSession;

class SessionHost : public QWidget {
    Q_OBJECT
public:
    SessionHost(AppState &app, Presenter &presenter, QWidget *parent = nullptr);
    ~SessionHost() override;

    AppState &app() const { return m_app; }
    Presenter &presenter() const { return m_presenter; }
    const std::shared_ptr<ReadAloudSession> &readAloud() const { return m_readAloud; }
    const std::shared_ptr<RetellSession> &retell() const { return m_retell; }
    const std::shared_ptr<DiarySession> &diary() const { return m_diary; }
    PagesView *pagesView() const { return m_pagesView; }

    // Whether a phase of spoken practice holds the recorder or writes into
    // the user's folder: from the start of a take until its grading is saved,
    // and while a background step runs.
    static bool holdsUserData(const DiarySession &diary);

private:
    void installBusyTest();
    void followBusy();

    AppState &m_app;
    Presenter &m_presenter;
    std::shared_ptr<ReadAloudSession> m_readAloud;
    std::shared_ptr<RetellSession> m_retell;
    std::shared_ptr<DiarySession> m_diary;
    PagesView *m_pagesView = nullptr;
    bool m_wasBusy = false;
};

} // namespace lark

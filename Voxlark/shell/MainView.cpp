/*
 * Lays out the sidebar beside the page of the selected entry and keeps both in step with the
 * application state. Changes of the selection, configuration and last error reach showPage,
 * updateBorder and showError, while phase changes of the three sessions go through
 * recordingChanged. That method compares the answer with m_recording, so the columns are saved and
 * restored only when recording as a whole starts or ends. The border is a child of this view
 * outside the layout and is sized by hand.
 */
#include "shell/MainView.h"

#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "shell/BreathingBorder.h"
#include "shell/PageFactory.h"
#include "shell/SessionHost.h"
#include "shell/Sidebar.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "widgets/Theme.h"

#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace lark {

MainView::MainView(AppState &app, SessionHost &host, QWidget *parent) : QWidget(parent), m_app(app), m_host(host)
{
    setObjectName(QStringLiteral("mainView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    m_sidebar = new Sidebar(app, m_splitter);
    m_splitter->addWidget(m_sidebar);

    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("detail"));
    // Everything inside the pages starts from the body font.
    m_detail->setFont(larkBody());
    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_detail);
    // Extra window width goes to the page; the sidebar keeps its own.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({190, 910});

    m_border = new BreathingBorder(this);
    m_border->setGeometry(rect());

    connect(&app, &AppState::changed, this, [this](int field) {
        if (field == AppState::Selection)
            showPage();
        else if (field == AppState::Config)
            updateBorder();
        else if (field == AppState::LastError)
            showError();
    });
    connect(host.readAloud().get(), &Observable::changed, this, [this](int field) {
        if (field == ReadAloudSession::PhaseField)
            recordingChanged();
    });
    connect(host.retell().get(), &Observable::changed, this, [this](int field) {
        if (field == RetellSession::PhaseField)
            recordingChanged();
    });
    connect(host.diary().get(), &Observable::changed, this, [this](int field) {
        if (field == DiarySession::PhaseField)
            recordingChanged();
    });

    showPage();
    // Taken directly and not through recordingChanged, so building the view during a recording
    // leaves the sidebar showing and saves no columns.
    m_recording = isRecording();
    updateBorder();
    showError();
}

MainView::~MainView() = default;

bool MainView::isRecording() const
{
    return m_host.readAloud()->phase() == ReadAloudSession::Phase::recording
        || m_host.retell()->phase() == RetellSession::Phase::recording
        || m_host.diary()->phase() == DiarySession::Phase::recording;
}

bool MainView::isSidebarVisible() const
{
    // isVisible would also be false while the window itself is not shown; isHidden tells only
    // whether the sidebar was hidden explicitly.
    return !m_sidebar->isHidden();
}

void MainView::setSidebarVisible(bool visible)
{
    m_sidebar->setVisible(visible);
}

MainView::Columns MainView::columns() const
{
    return Columns{isSidebarVisible(), m_splitter->saveState()};
}

void MainView::setColumns(const Columns &columns)
{
    m_sidebar->setVisible(columns.sidebarVisible);
    if (!columns.splitterState.isEmpty())
        m_splitter->restoreState(columns.splitterState);
}

void MainView::recordingChanged()
{
    const bool recording = isRecording();
    // Phase changes that leave the overall answer as it was end here. Otherwise the columns could
    // be saved a second time with the sidebar already collapsed.
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (recording) {
        // Saved before the sidebar is hidden, since the saved layout includes whether it shows. A
        // sidebar the user had hidden earlier therefore stays hidden after the recording.
        m_columnsBeforeRecording = columns();
        m_sidebar->setVisible(false);
    } else if (m_columnsBeforeRecording) {
        setColumns(*m_columnsBeforeRecording);
        m_columnsBeforeRecording.reset();
    }
    updateBorder();
}

void MainView::updateBorder()
{
    m_border->setActive(m_recording && m_app.config().recordingGlow);
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
}

void MainView::showPage()
{
    const SidebarItem item = m_app.selection();
    // Selecting the entry on screen again keeps its page, and with it whatever state the page
    // holds.
    if (m_page && m_pageItem == item)
        return;
    if (m_page) {
        m_page->hide();
        // Deletion waits for the event loop, because the selection may have been changed from
        // within a signal of this very page. Hiding it first keeps it from showing beside the new
        // one.
        m_page->deleteLater();
    }
    m_pageItem = item;
    m_page = makePage(item, m_app, m_host, m_detail);
    m_detail->layout()->addWidget(m_page);
    m_page->show();
    m_border->raise();
}

void MainView::showError()
{
    // Keeps a second alert from opening over the first. Without a presenter the method returns
    // before the flag is set, so the error remains and a later change can still show it.
    if (m_alertUp || !m_app.lastError())
        return;
    Presenter *presenter = m_app.presenter();
    if (!presenter)
        return;
    m_alertUp = true;
    // The answer may come after this view has been destroyed; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<MainView> self(this);
    presenter->ask(PresenterQuestion::alert(QStringLiteral("出错了"), *m_app.lastError()), [self](int) {
        if (!self)
            return;
        // Cleared before setLastError, whose change notice can lead back into showError.
        self->m_alertUp = false;
        self->m_app.setLastError(std::nullopt);
    });
}

} // namespace lark

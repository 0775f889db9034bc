/*
 * Lays the sidebar and one page side by side in a splitter and changes them as the app and the
 * sessions report news. A new selection replaces the page through makePage(); a phase change in a
 * session goes to recordingChanged(), which hides the sidebar and later restores the saved
 * columns. Whether the sidebar shows rests on two facts, its hidden flag and m_collapsed, so code
 * that touches either ends with noteSidebar(), which alone emits the visibility signal.
 */
#include "shell/PagesView.h"

#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "shell/BreathingBorder.h"
#include "shell/PageFactory.h"
#include "shell/SessionHost.h"
#include "shell/Sidebar.h"
#include "state/AppState.h"
#include "widgets/Theme.h"

#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

PagesView::PagesView(AppState &app, SessionHost &host, QWidget *parent) : QWidget(parent), m_app(app), m_host(host)
{
    setObjectName(QStringLiteral("pagesView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    // The sidebar may be dragged shut; the page never.
    m_splitter->setChildrenCollapsible(true);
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
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({Sidebar::idealWidth, 910});
    // Only the learner's drags move the divider.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_splitter->sizes();
        m_collapsed = !sizes.isEmpty() && sizes.first() == 0;
        noteSidebar();
    });

    // A child of this view but outside its layout, so its geometry is set by hand here and again
    // in resizeEvent().
    m_border = new BreathingBorder(this);
    m_border->setGeometry(rect());

    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Selection)
            showPage();
        else if (field == AppState::Field::Config)
            updateBorder();
    });
    observe(host.readAloud().get(), this, [this](ReadAloudSession::Field field) {
        if (field == ReadAloudSession::Field::Phase)
            recordingChanged();
    });
    observe(host.retell().get(), this, [this](RetellSession::Field field) {
        if (field == RetellSession::Field::Phase)
            recordingChanged();
    });
    observe(host.diary().get(), this, [this](DiarySession::Field field) {
        if (field == DiarySession::Field::Phase)
            recordingChanged();
    });

    // Needs m_border to exist, since showPage() raises it.
    showPage();
    m_recording = isRecording();
    updateBorder();
}

PagesView::~PagesView() = default;

bool PagesView::isRecording() const
{
    return m_host.readAloud()->phase() == ReadAloudSession::Phase::recording
        || m_host.retell()->phase() == RetellSession::Phase::recording
        || m_host.diary()->phase() == DiarySession::Phase::recording;
}

bool PagesView::isSidebarVisible() const
{
    return !m_sidebar->isHidden() && !m_collapsed;
}

void PagesView::setSidebarVisible(bool visible)
{
    if (visible && m_collapsed) {
        // Dragged shut before: open it at its usual width again.
        const QList<int> sizes = m_splitter->sizes();
        int total = 0;
        for (int size : sizes)
            total += size;
        // With sizes of 0 and 1100 the page gets 1100 less the sidebar's usual width; the floor of
        // 1 keeps a very narrow splitter from asking for a zero or negative page width.
        m_splitter->setSizes({Sidebar::idealWidth, std::max(total - Sidebar::idealWidth, 1)});
        // setSizes() does not emit splitterMoved, so the flag has to be cleared here.
        m_collapsed = false;
    }
    m_sidebar->setVisible(visible);
    noteSidebar();
}

PagesView::Columns PagesView::columns() const
{
    return Columns{m_sidebar->isHidden(), m_collapsed, m_splitter->saveState()};
}

void PagesView::setColumns(const Columns &columns)
{
    if (!columns.splitterState.isEmpty())
        m_splitter->restoreState(columns.splitterState);
    m_collapsed = columns.sidebarCollapsed;
    m_sidebar->setVisible(!columns.sidebarHidden);
    noteSidebar();
}

void PagesView::noteSidebar()
{
    const bool shown = isSidebarVisible();
    // Some calls bring no real change, such as dragging the divider from one open width to
    // another; those stay silent.
    if (shown == m_sidebarShown)
        return;
    m_sidebarShown = shown;
    emit sidebarVisibilityChanged(shown);
}

void PagesView::recordingChanged()
{
    const bool recording = isRecording();
    // Phase changes that leave the answer as it was end here, so the columns are saved once per
    // recording and not overwritten while the sidebar is hidden.
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (recording) {
        // Saved before the sidebar is hidden, or the end of the recording would restore a hidden
        // sidebar.
        m_columnsBeforeRecording = columns();
        m_sidebar->setVisible(false);
        noteSidebar();
    } else if (m_columnsBeforeRecording) {
        setColumns(*m_columnsBeforeRecording);
        m_columnsBeforeRecording.reset();
    }
    updateBorder();
}

void PagesView::updateBorder()
{
    m_border->setActive(m_recording && m_app.config().recordingGlow);
}

void PagesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
}

void PagesView::showPage()
{
    const SidebarItem item = m_app.selection();
    // Selecting the shown entry again keeps its page and whatever state it holds.
    if (m_page && m_pageItem == item)
        return;
    if (m_page) {
        m_page->hide();
        // Deletion waits for the event loop, since the change of selection may have started in
        // code of this very page.
        m_page->deleteLater();
    }
    m_pageItem = item;
    m_page = makePage(item, m_app, m_host, m_detail);
    m_detail->layout()->addWidget(m_page);
    m_page->show();
    m_border->raise();
    connect(m_page, &QWidget::windowTitleChanged, this, &PagesView::pageTitleChanged);
    // makePage() set the title before the connection above existed, so it is announced by hand.
    emit pageTitleChanged(pageTitle());
}

QString PagesView::pageTitle() const
{
    return m_page ? m_page->windowTitle() : QString();
}

} // namespace lark

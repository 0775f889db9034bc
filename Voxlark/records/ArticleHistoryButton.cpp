/*
 * Keeps a count of the attempts on one passage and derives the tooltip and the visibility from it.
 * The constructor, a new key and a HistoryRevision notice from the app state lead to rescan(),
 * which reads the history anew and updates all three together. A click opens a sheet that belongs
 * to the button's window, or raises the one already open.
 */
#include "records/ArticleHistoryButton.h"

#include "records/ArticleHistorySheet.h"
#include "state/AppState.h"
#include "widgets/Icons.h"

namespace lark {

ArticleHistoryButton::ArticleHistoryButton(AppState &app, ModuleKind module, QString articleKey, QWidget *parent)
    : QToolButton(parent), m_app(app), m_module(module), m_articleKey(std::move(articleKey))
{
    setObjectName(QStringLiteral("articleHistoryButton"));
    setText(QStringLiteral("历史对比"));
    setIcon(Icons::icon(QStringLiteral("chart.line.uptrend.xyaxis")));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, &ArticleHistoryButton::openSheet);
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::HistoryRevision)
            rescan();
    });
    rescan();
}

void ArticleHistoryButton::setArticleKey(const QString &articleKey)
{
    if (articleKey == m_articleKey)
        return;
    m_articleKey = articleKey;
    rescan();
}

void ArticleHistoryButton::rescan()
{
    ++m_scans;
    // An empty key counts as 0 without reading the store.
    m_count = m_articleKey.isEmpty()
                ? 0
                : static_cast<int>(ArticleHistorySheet::attempts(m_app, m_module, m_articleKey).size());
    setToolTip(QStringLiteral("这篇的 %1 次练习，可并排对比").arg(m_count));
    setVisible(m_count >= 2);
}

void ArticleHistoryButton::openSheet()
{
    if (m_sheet) {
        m_sheet->raise();
        m_sheet->activateWindow();
        return;
    }
    m_sheet = new ArticleHistorySheet(m_app, m_module, m_articleKey, window());
    // Closing deletes the sheet, which clears the QPointer m_sheet, so the next click builds a new
    // one.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->show();
}

ArticleHistorySheet *ArticleHistoryButton::sheet() const
{
    return m_sheet;
}

} // namespace lark

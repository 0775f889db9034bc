#pragma once
// "历史对比" beside the passage a practice page shows: visible once the
// current user has two or more attempts on that passage, it opens the
// article history sheet. The attempts are counted again only when the
// passage or the history changes, never while painting.
#include "config/ModuleKind.h"

#include <QPointer>
#include <QToolButton>

namespace lark {

class AppState;
class ArticleHistorySheet;

class ArticleHistoryButton : public QToolButton {
    Q_OBJECT
public:
    ArticleHistoryButton(AppState &app, ModuleKind module, QString articleKey, QWidget *parent = nullptr);

    void setArticleKey(const QString &articleKey);
    QString articleKey() const { return m_articleKey; }
    int count() const { return m_count; }
    int scans() const { return m_scans; }
    ArticleHistorySheet *sheet() const;
    void openSheet();

private:
    void rescan();

    AppState &m_app;
    ModuleKind m_module;
    QString m_articleKey;
    int m_count = 0;
    int m_scans = 0;
    QPointer<ArticleHistorySheet> m_sheet;
};

} // namespace lark

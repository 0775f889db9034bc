#pragma once
// Every attempt on one passage: a checkbox list of the attempts, a trend tab
// charting the picked ones (scores, speed, fillers) and a comparison tab
// setting them side by side against the oldest picked. The sheet is a
// separate, non-modal window so that a click into any other window of the
// application can close it (a modal window would swallow that click); the
// click itself still reaches its target. Escape and the close button close
// it too.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"
#include "records/ArticleTrend.h"

#include <QDialog>
#include <QHash>
#include <QSet>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class AppState;
class InkLabel;
class RecordComparison;
class SegmentedPicker;

class ArticleHistorySheet : public QDialog {
    Q_OBJECT
public:
    enum class Tab { trend, compare };

    ArticleHistorySheet(AppState &app, ModuleKind module, QString articleKey, QWidget *parent = nullptr);
    ~ArticleHistorySheet() override;

    // The passage's attempts, newest first.
    static QList<RecordEntry> attempts(const AppState &app, ModuleKind module, const QString &articleKey);

    const QList<RecordEntry> &entries() const { return m_entries; }
    const QStringList &picked() const { return m_picked; }
    // The picked attempts, oldest first.
    QList<RecordEntry> chosen() const;
    void toggle(const QString &id, bool on);
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const QList<ArticleTrend::Point> &points() const { return m_points; }
    const QSet<QString> &hiddenSeries() const { return m_hidden; }
    void setSeriesHidden(const QString &series, bool hidden);
    QString title() const;
    QString listLine() const;
    RecordComparison *comparison() const { return m_comparison; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();
    void rebuildTrend();
    void rebuildComparison();
    void refresh();
    RecordMetrics::Files files(const RecordEntry &entry);

    AppState &m_app;
    ModuleKind m_module;
    QString m_articleKey;
    QString m_userFolder;
    QList<RecordEntry> m_entries;
    QStringList m_picked;
    Tab m_tab = Tab::trend;
    QList<ArticleTrend::Point> m_points;
    QSet<QString> m_hidden;
    // Each attempt's files are read once while the sheet is open: the sheet
    // does not follow later changes anyway.
    QHash<QString, RecordMetrics::Files> m_files;

    InkLabel *m_title;
    QLabel *m_listLine;
    QVBoxLayout *m_rows;
    SegmentedPicker *m_tabs;
    QStackedWidget *m_pages;
    QWidget *m_trendPage = nullptr;
    QWidget *m_comparePage = nullptr;
    RecordComparison *m_comparison = nullptr;
};

} // namespace lark

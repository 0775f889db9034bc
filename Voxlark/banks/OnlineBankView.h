#pragma once
// The online bank page ("在线题库"): the entries of the configured online
// index as a grid of cards to pick, marks on those the user already has, and
// the download of the picked ones. The download runs in the application's
// OnlineBankDownloader, so it finishes when the page is left; leaving the
// page aborts an index load.
#include "banks/OnlineBankDownloader.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AppState;
class CardButton;
class EmptyState;

class OnlineBankView : public QWidget {
    Q_OBJECT
public:
    explicit OnlineBankView(AppState &app, QWidget *parent = nullptr);
    ~OnlineBankView() override;

    // The configured address (trimmed; blank means the default), or none when
    // it does not parse.
    std::optional<QUrl> indexURL() const;
    QCoro::Task<void> load();
    // Shows a loaded index: keeps the picked paths it still has and builds
    // its cards.
    void showIndex(BankIndex index);
    void download();
    void refreshExisting();
    static QSet<QString> selectAllIDs(const BankIndex &index);
    bool isDownloaded(const IndexEntry &entry) const;
    void toggle(const IndexEntry &entry);
    void setPicked(const QSet<QString> &picked);

    const std::optional<BankIndex> &index() const { return m_index; }
    const QSet<QString> &picked() const { return m_picked; }
    bool isLoading() const { return m_loading; }
    bool isDownloading() const;
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &notice() const { return m_notice; }
    // The cards in index order.
    const QList<CardButton *> &cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildContent(QVBoxLayout *column);
    void buildFooter(QVBoxLayout *column);
    void applySummary(const DownloadSummary &summary);
    void refresh();
    void rebuildCards();
    void layoutGrid();
    void refreshFooter();
    CardButton *makeCard(const IndexEntry &entry, bool picked, bool downloaded);

    AppState &m_app;
    OnlineBankDownloader &m_downloader;
    QNetworkAccessManager *m_network;
    bool m_leaving = false;

    std::optional<BankIndex> m_index;
    QSet<QString> m_picked;
    bool m_loading = false;
    std::optional<QString> m_message;
    std::optional<QString> m_notice;
    QSet<QString> m_existingIDs;
    QSet<QString> m_existingNames;

    QToolButton *m_refresh;
    QStackedWidget *m_content;
    QScrollArea *m_gridScroll;
    QWidget *m_gridHost;
    QGridLayout *m_grid;
    QWidget *m_loadingView;
    EmptyState *m_empty;
    QList<CardButton *> m_cards;
    QWidget *m_downloadingMark;
    QLabel *m_footerText;
    QPushButton *m_selectAll;
    QPushButton *m_selectNone;
    QPushButton *m_downloadButton;
    int m_columns = 0;
};

} // namespace lark

#pragma once
// The history page: every attempt of the current user, newest first, one
// section per day, with a module filter, and the selected attempt in full
// beside the list. The whole history comes from the shared history read,
// off the GUI thread, only while the page is shown, and is read again each
// time the page comes on screen; until the first read is in, the list says
// it is loading rather than that there is nothing.
#include "config/ModuleKind.h"
#include "history/HistoryList.h"
#include "history/RecordOpener.h"
#include "state/HistoryRequest.h"

#include <QPointer>
#include <QTimeZone>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QListView;
class QVBoxLayout;

namespace lark {

class AppState;
class EmptyState;
class HistoryDetail;
class HistoryListModel;
class Presenter;
class SegmentedPicker;

class HistoryView : public QWidget {
    Q_OBJECT
public:
    // The detail's delete confirmation goes through the presenter of its window.
    HistoryView(AppState &app, Presenter &presenter, QWidget *parent = nullptr);
    ~HistoryView() override;

    // How "打开" reaches the practice sessions; without one it is refused.
    void setRecordOpener(RecordOpener opener);
    // The zone of day sections and times; the system's by default.
    void setTimeZone(const QTimeZone &zone);

    // Reads the records again now (a newer request replaces a running one).
    void reload();
    // Whether the records of a read are in (until then the list is loading).
    bool isLoaded() const { return m_loaded; }

    const QList<RecordEntry> &entries() const { return m_entries; }
    std::optional<ModuleKind> filter() const { return m_filter; }
    void setFilter(std::optional<ModuleKind> filter);
    const std::optional<QString> &selectedID() const { return m_selectedID; }
    void select(const std::optional<QString> &id);
    QList<RecordEntry> shown() const;
    QList<DaySection> groupedDays() const;
    std::optional<RecordEntry> selected() const;

    HistoryDetail *detail() const;
    QListView *list() const { return m_list; }
    HistoryListModel *model() const { return m_model; }
    // Scans started and scans whose result was applied.
    int scansStarted() const { return m_scansStarted; }
    int scansApplied() const { return m_scansApplied; }

signals:
    // A scan's result was applied.
    void reloaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildListColumn(QHBoxLayout *split);
    void buildDetailPane(QHBoxLayout *split);
    void setUpList();
    void scheduleReload(bool fresh = false);
    void load(bool fresh);
    void apply(QList<RecordEntry> entries);
    void consumePending();
    void refreshList();
    void syncDetail();
    void onRowSelected();
    void onDeleted();

    AppState &m_app;
    Presenter &m_presenter;
    RecordOpener m_opener;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QList<RecordEntry> m_entries;
    std::optional<ModuleKind> m_filter;
    std::optional<QString> m_selectedID;

    SegmentedPicker *m_picker;
    QListView *m_list;
    HistoryListModel *m_model;
    QLabel *m_empty;
    QLabel *m_loading;
    QLabel *m_count;
    QVBoxLayout *m_pane;
    EmptyState *m_placeholder;
    QPointer<HistoryDetail> m_detail;
    HistoryRequest m_history;

    bool m_loaded = false;
    bool m_reloadQueued = false;
    bool m_freshQueued = false;
    bool m_consumeAfterLoad = true;
    int m_scansStarted = 0;
    int m_scansApplied = 0;
};

} // namespace lark

#pragma once
// The topic mode's picker: the current topic, a custom topic that starts the
// take at once, and the topic browser (a grid of categories, or the open
// category's list whose selection is the session's topic). It shows the
// page's topic state and the session; it starts the cached load when it
// comes on screen.
#include "widgets/StyledRuns.h"

#include <QWidget>

class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AppState;
class DiarySession;
class DiaryTopics;
class InkLabel;
class StyledRunsView;

class DiaryTopicPicker : public QWidget {
    Q_OBJECT
public:
    DiaryTopicPicker(AppState &app, DiarySession &session, DiaryTopics &topics, QWidget *parent = nullptr);

    // How many grid columns fit a width (cells of 180–260 px, 12 px apart).
    static int gridColumns(int width);
    // "当前题目：" in the accent colour, then the topic in the text colour.
    static StyledRuns currentTopicText(const QString &topic);
    StyledRunsView *currentTopic() const { return m_current; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildIntro(QVBoxLayout *column);
    void buildCustomRow(QVBoxLayout *column);
    void buildCategoryGrid();
    // One category's topics; its back button is wired with the rest.
    QToolButton *buildListPage();
    void wireTopics(QToolButton *back);
    void refreshTopicLines();
    void rebuildBrowser();
    void rebuildGrid();
    void syncSelection();

    AppState &m_app;
    DiarySession &m_session;
    DiaryTopics &m_topics;
    StyledRunsView *m_current;
    InkLabel *m_error;
    QLineEdit *m_custom;
    QPushButton *m_startCustom;
    QStackedWidget *m_browser;
    QWidget *m_gridHost;
    QGridLayout *m_grid;
    QWidget *m_listPage;
    InkLabel *m_listTitle;
    InkLabel *m_listCount;
    QListWidget *m_list;
    QString m_shownCategory;
    QStringList m_shownCategoryTitles;
    int m_gridColumns = 0;
};

} // namespace lark

#pragma once
// The "新闻源" page: one row per news feed (name, address, remove), updated in
// place by the feed's id, and a button that adds an empty feed.
#include <QMap>
#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AppState;

class NewsSettings : public QWidget {
    Q_OBJECT
public:
    explicit NewsSettings(AppState &app, QWidget *parent = nullptr);

    struct Row {
        QWidget *box;
        QLineEdit *name;
        QLineEdit *url;
        QToolButton *remove;
    };
    // Rows in list order.
    QList<Row> rows() const;

private:
    Row makeRow(const QString &id);
    void sync();

    AppState &m_app;
    QVBoxLayout *m_rows;
    QMap<QString, Row> m_byID;
};

} // namespace lark

#pragma once
// The "在线内容" page: the addresses of the question-bank index and of the
// topic index. An empty address means the default one.
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace lark {

class AppState;
struct AppConfig;

class OnlineSettings : public QWidget {
    Q_OBJECT
public:
    explicit OnlineSettings(AppState &app, QWidget *parent = nullptr);

    // One address row: the field (placeholder: the default address) and its
    // "恢复默认" button.
    struct UrlRow {
        QLineEdit *field;
        QPushButton *reset;
        QString defaultValue;
        QString AppConfig::*value;
    };
    const UrlRow &bankRow() const { return m_rows[0]; }
    const UrlRow &topicRow() const { return m_rows[1]; }

    // Return on a field holding only spaces and tabs puts the default back;
    // line breaks are not blanks here.
    static bool isBlank(const QString &text);

private:
    QWidget *urlRow(UrlRow &row, const QString &name);
    void write(const UrlRow &row, const QString &text);
    void sync();

    AppState &m_app;
    UrlRow m_rows[2];
};

} // namespace lark

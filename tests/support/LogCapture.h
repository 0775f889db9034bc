#pragma once
// Collects the messages of one logging category while it exists (from any
// thread), for tests of what a component logs.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace lark::test {

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    explicit LogCapture(const char *category);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Line> lines() const;
    // The texts that start with `prefix`.
    QStringList texts(const QString &prefix = QString()) const;
    // How many texts are exactly `text`.
    int count(const QString &text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QByteArray m_category;
    mutable std::mutex m_mutex;
    QList<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace lark::test

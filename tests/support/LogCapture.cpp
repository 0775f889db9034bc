/*
 * Puts a Qt message handler in front of the current one, keeps the lines of one category and
 * passes every message on. Qt takes a plain function, so the static handler finds its object
 * through s_current; that is why only one capture may live at a time.
 */
#include "support/LogCapture.h"

#include <atomic>

namespace lark::test {

namespace {
std::atomic<LogCapture *> s_current{nullptr};
}

LogCapture::LogCapture(const char *category) : m_category(category)
{
    // Set before the handler is installed, so the first message already finds its object.
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = s_current;
    if (!self)
        return;
    if (context.category && self->m_category == context.category) {
        std::lock_guard lock(self->m_mutex);
        self->m_lines.append({type, message});
    }
    if (self->m_previous)
        self->m_previous(type, context, message);
}

QList<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList LogCapture::texts(const QString &prefix) const
{
    QStringList out;
    // lines() returns a copy, so the loop runs without the lock while other threads go on logging.
    for (const Line &line : lines())
        if (line.text.startsWith(prefix))
            out.append(line.text);
    return out;
}

int LogCapture::count(const QString &text) const
{
    int n = 0;
    for (const Line &line : lines())
        n += line.text == text ? 1 : 0;
    return n;
}

} // namespace lark::test

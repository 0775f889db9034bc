/*
 * Sends one request for a profile and turns its end into a line of text. start() raises the
 * testing flag, clears the old line and launches a coroutine holding its own copies of profile and
 * limits. That coroutine hands success or failure alike to finish(), which stores the line and
 * lowers the flag.
 */
#include "state/ConnectionTest.h"

#include "llm/LLMClient.h"
#include "util/LarkError.h"

#include <QNetworkAccessManager>
#include <exception>

namespace lark {

ProfileConnectionTest::ProfileConnectionTest(QObject *parent) : Observable(parent) {}

void ProfileConnectionTest::clearResult()
{
    assign(m_result, std::optional<QString>(), Field::Result);
}

bool ProfileConnectionTest::start(LLMProfile profile)
{
    if (m_testing)
        return false;
    assign(m_testing, true, Field::Testing);
    clearResult();
    // A QCoro task runs at once up to its first suspension, so the flag and the cleared result
    // must be in place before this call, or they could overwrite what finish() sets.
    run(QPointer<ProfileConnectionTest>(this), std::move(profile), m_limits);
    return true;
}

QString ProfileConnectionTest::successText()
{
    return QStringLiteral("✓ 连接成功");
}

bool ProfileConnectionTest::isSuccess(const QString &result)
{
    return result.startsWith(u'✓');
}

QCoro::Task<void> ProfileConnectionTest::run(QPointer<ProfileConnectionTest> self, LLMProfile profile,
                                             ChatLimits limits)
{
    QString outcome;
    try {
        // The session and the client live in this frame, not in the page: a
        // page closed during the test leaves the request to end on its own.
        QNetworkAccessManager session;
        LLMClient client(profile, &session);
        client.setLimits(limits);
        QCoro::Task<void> request = client.testConnection();
        co_await std::move(request);
        outcome = successText();
    } catch (const LarkError &e) {
        outcome = QStringLiteral("✗ ") + e.message();
    } catch (const std::exception &e) {
        outcome = QStringLiteral("✗ ") + QString::fromUtf8(e.what());
    } catch (...) {
        outcome = QStringLiteral("✗ 未知错误");
    }
    if (self)
        self->finish(outcome);
}

void ProfileConnectionTest::finish(QString result)
{
    // The line is stored before the flag drops, so whoever reacts to the end of testing already
    // finds the new result.
    assign(m_result, std::optional<QString>(std::move(result)), Field::Result);
    assign(m_testing, false, Field::Testing);
}

} // namespace lark

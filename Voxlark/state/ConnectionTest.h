#pragma once
// The connection test of the "LLM 档案" page: one chat request through the
// chat client for a copy of a profile, with the page's two fields, whether a
// test runs and the line of its result. One test at a time; the result stays
// until the next test starts or the page clears it.
#include "config/LLMProfile.h"
#include "llm/ChatLimits.h"
#include "state/Observable.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace lark {

class ProfileConnectionTest : public Observable {
    Q_OBJECT

public:
    enum class Field { Testing, Result };

    explicit ProfileConnectionTest(QObject *parent = nullptr);

    bool testing() const { return m_testing; }
    // "✓ 连接成功", or "✗ " + the error's message; none before the first test.
    const std::optional<QString> &result() const { return m_result; }
    void clearResult();

    // Starts testing this copy of the profile: later edits of the profile do
    // not reach the running test. Does nothing and gives false while a test
    // runs.
    bool start(LLMProfile profile);

    // The limits of the test's request; tests shorten them.
    void setLimits(const ChatLimits &limits) { m_limits = limits; }

    static QString successText();
    // Whether a result line reports success (it begins with "✓").
    static bool isSuccess(const QString &result);

private:
    // Started from a click and never awaited: it catches everything, and
    // drops its result when the test object is gone.
    static QCoro::Task<void> run(QPointer<ProfileConnectionTest> self, LLMProfile profile, ChatLimits limits);
    void finish(QString result);

    bool m_testing = false;
    std::optional<QString> m_result;
    ChatLimits m_limits;
};

} // namespace lark

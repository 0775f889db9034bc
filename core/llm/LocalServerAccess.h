#pragma once
// What the chat client needs of the local model server: one acquire before a
// request for a local profile, one release after it, whatever the outcome.
#include <QCoroTask>
#include <QString>

namespace lark {

class CancelToken;

// Address and key of a running local server.
struct LocalEndpoint {
    QString baseURL; // "http://127.0.0.1:<port>/v1"
    QString apiKey;

    friend bool operator==(const LocalEndpoint &, const LocalEndpoint &) = default;
};

class LocalServerAccess {
public:
    virtual ~LocalServerAccess() = default;

    // Makes the server for this model file and thinking setting ready and
    // returns its endpoint. Fails with LLMError (localModelMissing,
    // localServer), a system error, or CancelledError when `cancel` (may be
    // null) is cancelled while the call waits its turn; a failed acquire
    // holds nothing.
    virtual QCoro::Task<LocalEndpoint> acquire(QString file, bool thinking, CancelToken *cancel) = 0;
    // Hands back one successful acquire.
    virtual QCoro::Task<void> release() = 0;

    // The process-wide local model server.
    static LocalServerAccess &shared();
};

} // namespace lark

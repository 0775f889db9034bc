#pragma once
// Owns a network reply from a coroutine. The coroutine resumes inside the
// reply's own signals (finished, readyRead), so deleting the reply there would
// pull the object out from under Qt's signal emission: it is deleted later,
// from the event loop.
#include <QNetworkReply>
#include <memory>

namespace lark {

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

} // namespace lark

/*
 * Hands streamed text to another thread through a one-slot mailbox shared by the handler and its
 * queued event. The flag, guarded by the mutex, admits one event at a time.
 */
#include "sessions/DraftRelay.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <mutex>

namespace lark::DraftRelay {

namespace {

struct Mailbox {
    std::mutex mutex;
    QString latest;
    bool onItsWay = false;
};

} // namespace

PartialHandler to(QObject *context, std::function<void(const QString &)> deliver)
{
    auto mailbox = std::make_shared<Mailbox>();
    auto target = std::make_shared<std::function<void(const QString &)>>(std::move(deliver));
    QPointer<QObject> receiver(context);
    return [mailbox, target, receiver](const QString &text) {
        {
            std::lock_guard lock(mailbox->mutex);
            if (mailbox->onItsWay)
                return;
            mailbox->latest = text;
            mailbox->onItsWay = true;
        }
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(),
            [mailbox, target] {
                QString text;
                {
                    std::lock_guard lock(mailbox->mutex);
                    // Emptying the slot and clearing the flag under one lock, before the delivery
                    // runs, lets a fragment arriving during the delivery queue the next event. The
                    // delivery itself runs unlocked, so it cannot hold up the reading thread.
                    text = std::exchange(mailbox->latest, QString());
                    mailbox->onItsWay = false;
                }
                (*target)(text);
            },
            Qt::QueuedConnection);
    };
}

} // namespace lark::DraftRelay

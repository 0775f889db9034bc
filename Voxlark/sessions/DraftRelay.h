#pragma once
// Carries the partial text of a streamed model reply to the GUI thread.
//
// The chat client hands over the whole text so far after every fragment,
// from whatever thread reads the reply. Posting each of those as its own
// event made every fragment hold its own copy of the whole text (the next
// fragment appended to a text still shared with the queued event, which
// copied it), and a fast server, or the backlog left by one that had just
// died, queued them faster than the window could take them: memory grew
// with the square of the reply and kept growing after the server was gone.
//
// The relay has at most one delivery on its way. A fragment that arrives
// while one is on its way is not kept at all (so the text it belongs to is
// never shared, and never copied for it); the next fragment after the
// delivery carries everything up to it. What the GUI sees may trail the
// reply by the fragments of one read of the network, never more, and the
// finished reply replaces the draft anyway.
#include "llm/LLMChatting.h"

#include <QObject>
#include <QString>
#include <functional>

namespace lark::DraftRelay {

// A handler for the chat client: `deliver` runs on `context`'s thread with
// the latest text, at most once per turn of that thread's event loop, and
// never once `context` is gone.
PartialHandler to(QObject *context, std::function<void(const QString &)> deliver);

} // namespace lark::DraftRelay

#pragma once
// How the record detail hands an attempt back to its module's practice
// session. The history page is made with the application state only; the
// window that owns the sessions gives the page an opener over them, and
// tests give one that accepts or refuses.
#include "config/RecordEntry.h"

#include <functional>
#include <memory>

namespace lark {

class ReadAloudSession;
class RetellSession;
class DiarySession;

struct RecordOpener {
    // Loads the attempt into its module's session; false when the session
    // refuses (busy, unfinished work, or the record lacks what it needs).
    std::function<bool(const RecordEntry &)> open;

    explicit operator bool() const { return static_cast<bool>(open); }

    // Opens through the sessions, held weakly: a session that is gone refuses.
    static RecordOpener forSessions(std::weak_ptr<ReadAloudSession> readAloud, std::weak_ptr<RetellSession> retell,
                                    std::weak_ptr<DiarySession> diary);
};

} // namespace lark

/*
 * Builds an opener that sends a record to the session of its module and passes on that session's
 * answer.
 */
#include "history/RecordOpener.h"

#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"

namespace lark {

RecordOpener RecordOpener::forSessions(std::weak_ptr<ReadAloudSession> readAloud, std::weak_ptr<RetellSession> retell,
                                       std::weak_ptr<DiarySession> diary)
{
    RecordOpener opener;
    // The lambda keeps weak pointers, so the opener does not prolong a session's life; lock()
    // holds the session only while open() runs.
    opener.open = [readAloud, retell, diary](const RecordEntry &entry) {
        switch (entry.meta.module) {
        case ModuleKind::readAloud:
            if (auto s = readAloud.lock())
                return s->open(entry);
            return false;
        case ModuleKind::retell:
            if (auto s = retell.lock())
                return s->open(entry);
            return false;
        case ModuleKind::diary:
            if (auto s = diary.lock())
                return s->open(entry);
            return false;
        }
        // Reached only by a module value outside the three cases, which is refused.
        return false;
    };
    return opener;
}

} // namespace lark

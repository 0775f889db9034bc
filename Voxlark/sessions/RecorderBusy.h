#pragma once
// Whether the one recorder the practice modules share can begin a take. A
// session asks before it creates anything, so that a take started while
// another module records (or while the recorder starts, stops or
// re-transcribes) is refused instead of taking over the running take's
// capture and callbacks.
#include "audio/SpeechRecorder.h"

#include <QString>
#include <optional>

namespace lark {

class AppState;

// The error the recorder itself would give a start in its present state, or
// none when it is idle.
std::optional<QString> recorderBusyText(const SpeechRecorder &recorder);

// Why a take cannot begin now: the data roots are moving (the take would be
// written into a folder that is being moved away), or the recorder is busy.
std::optional<QString> takeStartRefusal(AppState &app);

} // namespace lark

#pragma once
// The text a practice session shows when the shared recorder is already busy
// with another take, a start, a stop or a re-transcription: the recorder's
// own error message for that state.
#include "audio/SpeechRecorder.h"

#include <QString>

namespace lark {

QString recorderBusyText(SpeechRecorder::State state);

} // namespace lark

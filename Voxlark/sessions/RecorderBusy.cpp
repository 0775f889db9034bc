/*
 * Turns the shared recorder's state, and a running move of the data roots, into an optional
 * refusal text; an empty result means a take may begin.
 */
#include "sessions/RecorderBusy.h"

#include "audio/SpeechRecorderError.h"
#include "state/AppActivity.h"
#include "state/AppState.h"

namespace lark {

std::optional<QString> recorderBusyText(const SpeechRecorder &recorder)
{
    using Kind = SpeechRecorderError::Kind;
    // Recording leaves through the break, so the function still ends in a return after the switch.
    switch (recorder.state()) {
    case SpeechRecorder::State::idle: return std::nullopt;
    case SpeechRecorder::State::starting: return SpeechRecorderError::make(Kind::startInProgress).message();
    case SpeechRecorder::State::stopping: return SpeechRecorderError::make(Kind::stopInProgress).message();
    case SpeechRecorder::State::transcribing: return SpeechRecorderError::make(Kind::transcribing).message();
    case SpeechRecorder::State::recording: break;
    }
    return SpeechRecorderError::make(Kind::alreadyRecording).message();
}

std::optional<QString> takeStartRefusal(AppState &app)
{
    // Asked first, so its text wins when the recorder is busy too.
    if (std::optional<QString> moving = AppActivity::of(app).dataMoveRefusal())
        return moving;
    return recorderBusyText(app.recorder());
}

} // namespace lark

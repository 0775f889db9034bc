#include "sessions/RecorderBusy.h"

#include "audio/SpeechRecorderError.h"

namespace lark {

QString recorderBusyText(SpeechRecorder::State state)
{
    switch (state) {
    case SpeechRecorder::State::starting:
        return SpeechRecorderError::make(SpeechRecorderError::Kind::startInProgress).message();
    case SpeechRecorder::State::stopping:
        return SpeechRecorderError::make(SpeechRecorderError::Kind::stopInProgress).message();
    case SpeechRecorder::State::transcribing:
        return SpeechRecorderError::make(SpeechRecorderError::Kind::transcribing).message();
    case SpeechRecorder::State::idle:
    case SpeechRecorder::State::recording:
        break;
    }
    return SpeechRecorderError::make(SpeechRecorderError::Kind::alreadyRecording).message();
}

} // namespace lark

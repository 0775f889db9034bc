#pragma once
// Errors of the speech recorder itself.
#include "util/LarkError.h"

namespace lark {

// Re-transcription asked for while a take is being recorded.
class TranscribeError : public LarkError {
public:
    enum class Kind { busy };

    static TranscribeError busy();

    Kind kind() const { return m_kind; }
    QString errorDescription() const { return message(); }
    friend bool operator==(const TranscribeError &a, const TranscribeError &b) { return a.m_kind == b.m_kind; }

    LARK_ERROR_BOILERPLATE(TranscribeError)

private:
    TranscribeError(Kind kind, QString message);
    Kind m_kind;
};

// A take that cannot start because the recorder is busy with another one (or
// with a re-transcription), or that was stopped before it got going.
class SpeechRecorderError : public LarkError {
public:
    enum class Kind { alreadyRecording, startInProgress, stopInProgress, transcribing, stoppedWhileStarting };

    static SpeechRecorderError make(Kind kind);

    Kind kind() const { return m_kind; }

    LARK_ERROR_BOILERPLATE(SpeechRecorderError)

private:
    SpeechRecorderError(Kind kind, QString message);
    Kind m_kind;
};

} // namespace lark

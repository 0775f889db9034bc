/*
 * Pairs each error kind of the recorder with one fixed Chinese message; the constructors are
 * private, so callers get their errors from busy() and make().
 */
#include "audio/SpeechRecorderError.h"

namespace lark {

TranscribeError::TranscribeError(Kind kind, QString message) : LarkError(std::move(message)), m_kind(kind) {}

TranscribeError TranscribeError::busy()
{
    return {Kind::busy, QStringLiteral("正在录音，无法重新转录")};
}

SpeechRecorderError::SpeechRecorderError(Kind kind, QString message) : LarkError(std::move(message)), m_kind(kind) {}

SpeechRecorderError SpeechRecorderError::make(Kind kind)
{
    switch (kind) {
    case Kind::alreadyRecording: return {kind, QStringLiteral("正在录音，不能再开始一段录音")};
    case Kind::startInProgress: return {kind, QStringLiteral("录音正在启动，不能再开始一段录音")};
    case Kind::stopInProgress: return {kind, QStringLiteral("录音正在结束，请稍后再开始")};
    case Kind::transcribing: return {kind, QStringLiteral("正在重新转录，请稍后再试")};
    // Leaves the switch for the return below, which also catches a value outside the enumerators,
    // so each path yields an error.
    case Kind::stoppedWhileStarting: break;
    }
    return {Kind::stoppedWhileStarting, QStringLiteral("录音在开始前已被停止")};
}

} // namespace lark

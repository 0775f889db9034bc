/*
 * Builds each front-end error with its kind and a user-facing Chinese message. Callers go through
 * the factories, since the constructor is private, and only converterUnavailable() attaches a
 * format, leaving inputFormat() empty for the other kinds.
 */
#include "audio/AudioFrontEndError.h"

namespace lark {

AudioFrontEndError::AudioFrontEndError(Kind kind, QString message, std::optional<AudioFormat> format)
    : LarkError(std::move(message)), m_kind(kind), m_inputFormat(std::move(format))
{}

AudioFrontEndError AudioFrontEndError::converterUnavailable(const AudioFormat &inputFormat)
{
    return {Kind::converterUnavailable,
            QStringLiteral("无法从 ") + inputFormat.description() + QStringLiteral(" 转换到 16kHz 单声道"),
            inputFormat};
}

AudioFrontEndError AudioFrontEndError::noInputDevice()
{
    return {Kind::noInputDevice, QStringLiteral("没有可用的麦克风输入设备")};
}

AudioFrontEndError AudioFrontEndError::permissionDenied()
{
    return {Kind::permissionDenied,
            QStringLiteral("没有麦克风权限，请在「系统设置 → 隐私与安全性 → 麦克风」中允许本应用")};
}

} // namespace lark

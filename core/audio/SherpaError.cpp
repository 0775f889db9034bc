/*
 * Builds the three load failures, pairing each kind with its subject and a user-facing Chinese
 * message. The constructor is private, so outside code goes through these factories.
 */
#include "audio/SherpaError.h"

#include "audio/SherpaOnnxApi.h"

namespace lark {

SherpaError::SherpaError(Kind kind, QString subject, QString message)
    : LarkError(std::move(message)), m_kind(kind), m_subject(std::move(subject))
{}

SherpaError SherpaError::createFailed(const QString &name)
{
    return SherpaError(Kind::createFailed, name,
                       QStringLiteral("sherpa-onnx 无法加载模型 ") + name + QStringLiteral("，请检查模型文件是否完整"));
}

SherpaError SherpaError::missingVAD(const QString &name)
{
    return SherpaError(Kind::missingVAD, name,
                       QStringLiteral("离线模型 ") + name
                           + QStringLiteral(" 需要 silero_vad.onnx 做分句，请放入模型目录或重新下载模型"));
}

SherpaError SherpaError::unsupportedLibrary(const QString &foundVersion)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside foundVersion would
    // not be replaced.
    return SherpaError(Kind::unsupportedLibrary, foundVersion,
                       QStringLiteral("语音识别库 sherpa-onnx 的版本是 %1，本程序需要 %2，请重新安装本程序")
                           .arg(foundVersion, QString::fromLatin1(sherpa::kExpectedVersion)));
}

} // namespace lark

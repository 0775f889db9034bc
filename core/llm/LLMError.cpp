/*
 * Builds the model errors, pairing a kind with its Chinese user text. The factories only return
 * the error, and the caller throws it. Only http passes a status on; the others store 0.
 */
#include "llm/LLMError.h"

#include "util/ByteSize.h"

#include <algorithm>

namespace lark {

LLMError LLMError::http(int status, const QString &body)
{
    // The message goes into labels on the pages: a body of megabytes would
    // stall the window while it is laid out. The whole body stays the
    // error's detail.
    QString shown = body;
    if (shown.size() > httpMessageBodyLimit) {
        // Sizes count UTF-16 units. If the unit at index 7999 is the first half of a surrogate
        // pair, the cut moves back to 7999 units, so no half character is shown.
        qsizetype keep = httpMessageBodyLimit;
        if (shown.at(keep - 1).isHighSurrogate())
            --keep;
        shown = shown.left(keep) + QStringLiteral("…");
    }
    return LLMError(Kind::http,
                    QStringLiteral("API 请求失败 (") + QString::number(status) + QStringLiteral("): ") + shown, status,
                    body);
}

LLMError LLMError::localModelMissing(const QString &file)
{
    // An empty name means no model was chosen, which needs different advice from a chosen but
    // uninstalled one.
    QString message = file.isEmpty()
                        ? QStringLiteral("这个本地档案还没有选模型：请到 设置 → LLM 档案 选一个")
                        : QStringLiteral("本地模型 ") + file
                              + QStringLiteral(" 还没有安装：请到 设置 → 模型 下载或导入，或在 LLM 档案里换一个模型");
    return LLMError(Kind::localModelMissing, std::move(message), 0, file);
}

LLMError LLMError::localServer(const QString &message)
{
    return LLMError(Kind::localServer, message, 0, message);
}

LLMError LLMError::endpointMissing()
{
    return LLMError(Kind::endpointMissing, QStringLiteral("未配置 LLM 档案或端点网址"), 0, {});
}

LLMError LLMError::badResponse()
{
    return LLMError(Kind::badResponse, QStringLiteral("API 返回格式无法解析"), 0, {});
}

namespace {

// "13 分钟", "45 秒": whole units, rounded up.
QString durationText(std::chrono::milliseconds limit)
{
    // Both steps round up, so the text never understates the limit: 1500 ms shows 2 seconds, 61 s
    // shows 2 minutes. The minimum of 1 avoids showing zero.
    const qint64 seconds = std::max<qint64>(1, (limit.count() + 999) / 1000);
    if (seconds >= 60)
        return QString::number((seconds + 59) / 60) + QStringLiteral(" 分钟");
    return QString::number(seconds) + QStringLiteral(" 秒");
}

} // namespace

LLMError LLMError::replyTooLarge(qint64 limitBytes)
{
    return LLMError(
        Kind::replyTooLarge,
        QStringLiteral("模型的回复超过 ") + byteSize::limitText(limitBytes) + QStringLiteral("，已停止接收"), 0, {});
}

LLMError LLMError::replyTooSlow(std::chrono::milliseconds limit)
{
    return LLMError(Kind::replyTooSlow,
                    QStringLiteral("模型的回复 ") + durationText(limit) + QStringLiteral("还没有结束，已停止等待"), 0,
                    {});
}

} // namespace lark

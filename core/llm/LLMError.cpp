#include "llm/LLMError.h"

namespace lark {

LLMError LLMError::http(int status, const QString &body)
{
    return LLMError(Kind::http, QStringLiteral("API 请求失败 (") + QString::number(status) + QStringLiteral("): ") + body,
                    status, body);
}

LLMError LLMError::localModelMissing(const QString &file)
{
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

} // namespace lark

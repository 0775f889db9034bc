/*
 * Turns FFmpeg error codes into user-facing text, quiets its log and builds its file URLs; the
 * functions are independent of one another and keep no state but a once-flag.
 */
#include "audio/FFmpegSupport.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>

namespace lark::ffmpeg {

QString reason(int averror)
{
    // AVERROR negates an errno value, so system failures and FFmpeg's own negative tags fit in one
    // switch.
    switch (averror) {
    case AVERROR(ENOENT): return QStringLiteral("文件或文件夹不存在");
    case AVERROR(EACCES):
    case AVERROR(EPERM): return QStringLiteral("没有访问权限");
    case AVERROR(ENOSPC): return QStringLiteral("磁盘空间不足");
    case AVERROR(EDQUOT): return QStringLiteral("超出磁盘配额");
    case AVERROR(EROFS): return QStringLiteral("文件系统为只读");
    case AVERROR(EFBIG): return QStringLiteral("文件过大");
    case AVERROR(EISDIR): return QStringLiteral("这是一个文件夹");
    case AVERROR(ENOTDIR): return QStringLiteral("路径中有一部分不是文件夹");
    case AVERROR(ENAMETOOLONG): return QStringLiteral("文件名过长");
    case AVERROR(ENOMEM): return QStringLiteral("内存不足");
    case AVERROR(EIO): return QStringLiteral("输入输出错误");
    case AVERROR_INVALIDDATA: return QStringLiteral("不是可识别的音频文件，或文件已损坏");
    case AVERROR_EOF: return QStringLiteral("文件意外结束");
    case AVERROR_DECODER_NOT_FOUND: return QStringLiteral("不支持这种音频编码");
    case AVERROR_ENCODER_NOT_FOUND: return QStringLiteral("缺少 AAC 编码器");
    case AVERROR_DEMUXER_NOT_FOUND: return QStringLiteral("不支持这种文件格式");
    case AVERROR_MUXER_NOT_FOUND: return QStringLiteral("缺少 MPEG-4 封装器");
    case AVERROR_PROTOCOL_NOT_FOUND: return QStringLiteral("不支持这种文件位置");
    case AVERROR_STREAM_NOT_FOUND: return QStringLiteral("文件中没有音频");
    default: break;
    }
    // For any other code FFmpeg's own wording is embedded; the zeroed buffer keeps the text
    // terminated whatever av_strerror does.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return QStringLiteral("未知错误（%1）").arg(QString::fromLocal8Bit(text));
}

void quietLogs()
{
    // FFmpeg prints encoder statistics and demuxer complaints to standard
    // error; our callers report failures themselves.
    static std::once_flag once;
    // The log level is process-wide; call_once lets several threads call this at the same time.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

QByteArray fileUrl(const QString &path)
{
    // With /data as working directory, "a:b.m4a" becomes "file:/data/a:b.m4a"; encodeName gives
    // the bytes the file system uses.
    return QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

} // namespace lark::ffmpeg

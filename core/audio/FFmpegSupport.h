#pragma once
// Small helpers shared by the FFmpeg-based audio file writer and reader:
// owning handles, the Chinese reasons for FFmpeg's error codes, and the one
// safe way to hand a local path to libavformat.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <QByteArray>
#include <QString>
#include <memory>

namespace lark::ffmpeg {

struct CodecContextDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
struct InputDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

// Frees an options dictionary however the call that consumed it ended.
class Options {
public:
    Options() = default;
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    ~Options() { av_dict_free(&m_dict); }
    void set(const char *key, const char *value) { av_dict_set(&m_dict, key, value, 0); }
    AVDictionary **get() { return &m_dict; }

private:
    AVDictionary *m_dict = nullptr;
};

// The reason behind an FFmpeg error code, in Chinese, for the user.
QString reason(int averror);

// Silences FFmpeg's own console log, once per process.
void quietLogs();

// A path as libavformat must receive it: absolute and behind an explicit
// "file:" prefix, so that no part of a file name (a "concat:" or "http:"
// start, a colon in a relative name) can select another protocol.
QByteArray fileUrl(const QString &path);

// Only local files may be opened; nested opens (playlists, references) of
// anything else are refused.
inline constexpr const char *protocolWhitelist = "file";

} // namespace lark::ffmpeg

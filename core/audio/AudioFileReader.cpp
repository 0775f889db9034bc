/*
 * Decodes the audio track of a file with FFmpeg and passes it on in converted chunks. openInput()
 * opens the container, picks one stream and prepares its decoder; check() stops there, while
 * read() goes on to feed packets to the decoder and the decoded frames to a Chunker. The Chunker
 * fills one buffer across frame boundaries and calls the handler whenever it is full, so the
 * handler runs while decoding is still under way. Its finish() has to come after the decoder is
 * drained, as it sends the shorter rest.
 */
#include "audio/AudioFileReader.h"

#include "audio/AudioFormat.h"
#include "audio/AudioResampler.h"
#include "audio/FFmpegSupport.h"
#include "util/LarkError.h"

#include <QDir>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace lark::AudioFileReader {

// Comma-separated FFmpeg demuxer names, the form that the format_whitelist option takes.
const char *const containerWhitelist =
    "mov,wav,w64,mp3,flac,ogg,aac,caf,aiff,matroska,asf,amr,au,wv,ape,tta,mpc,mpc8,dsf,voc";

namespace {

constexpr double kMaxChunkBytes = double(1 << 30);

FileError openError(const QString &path, const QString &reason)
{
    return FileError(QStringLiteral("无法打开音频文件 ") + QDir::toNativeSeparators(path) + QStringLiteral("：")
                     + reason);
}

FileError audioReadError(const QString &path, const QString &reason)
{
    return FileError(QStringLiteral("无法读取音频文件 ") + QDir::toNativeSeparators(path) + QStringLiteral("：")
                     + reason);
}

std::optional<SampleType> sampleTypeOf(AVSampleFormat format)
{
    // Planar formats are first reduced to their packed twin, so FLTP also gives float32; append()
    // asks separately how the samples are laid out.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return SampleType::uint8;
    case AV_SAMPLE_FMT_S16: return SampleType::int16;
    case AV_SAMPLE_FMT_S32: return SampleType::int32;
    case AV_SAMPLE_FMT_S64: return SampleType::int64;
    case AV_SAMPLE_FMT_FLT: return SampleType::float32;
    case AV_SAMPLE_FMT_DBL: return SampleType::float64;
    default: return std::nullopt;
    }
}

// Collects decoded frames into chunks of the processing format (32-bit
// float, the file's rate and channels, one plane per channel) and hands each
// full chunk, converted, to the handler. One chunk buffer serves the whole
// file.
class Chunker {
public:
    Chunker(const AudioFormat &processing, std::int64_t chunkFrames,
            const std::function<void(std::vector<float>)> &handler)
        : m_resampler(processing), m_chunk(processing, chunkFrames), m_handler(handler)
    {}

    // False when the frame's layout does not match the processing format.
    bool append(const AVFrame &frame)
    {
        const AudioFormat &format = m_chunk.format();
        const auto type = sampleTypeOf(AVSampleFormat(frame.format));
        // Rate and channel count must match the chunk, but the sample type is read anew from each
        // frame because every sample is converted to float anyway.
        if (!type || frame.ch_layout.nb_channels != format.channels || frame.sample_rate != int(format.sampleRate))
            return false;
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame.format));
        const int size = sampleType::bytesPerSample(*type);
        const int channels = format.channels;
        for (int i = 0; i < frame.nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Planar frames keep each channel in its own plane, while interleaved ones hold
                // all channels in the first. In 16-bit stereo, sample 3 of channel 1 starts at
                // byte (3 * 2 + 1) * 2 = 14.
                const std::uint8_t *p =
                    planar ? frame.extended_data[c] + std::size_t(i) * std::size_t(size)
                           : frame.extended_data[0]
                                 + (std::size_t(i) * std::size_t(channels) + std::size_t(c)) * std::size_t(size);
                const float v = sampleType::toFloat(p, *type);
                std::memcpy(m_chunk.plane(c) + m_filled * std::int64_t(sizeof(float)), &v, sizeof v);
            }
            // A chunk can fill up in the middle of a frame, even several times in a long one;
            // handOver() resets the count and the next sample starts the buffer again.
            if (++m_filled == m_chunk.frameLength())
                handOver(m_chunk);
        }
        return true;
    }

    void finish()
    {
        // When the audio ends exactly on a chunk boundary nothing is left, and the handler gets no
        // extra empty call.
        if (m_filled > 0)
            handOver(m_chunk.prefix(m_filled));
    }

private:
    void handOver(const AudioBuffer &buffer)
    {
        m_filled = 0;
        m_handler(m_resampler.convert(buffer));
    }

    AudioResampler m_resampler;
    AudioBuffer m_chunk;
    std::int64_t m_filled = 0;
    // Held by reference, so the function must outlive the Chunker; in read() it is the caller's
    // argument.
    const std::function<void(std::vector<float>)> &m_handler;
};

// The opened file, its best audio stream and that stream's decoder; no
// decoder for a file without any track.
struct OpenedInput {
    ffmpeg::InputPtr input;
    int streamIndex = -1;
    ffmpeg::CodecContextPtr codec;
};

OpenedInput openInput(const QString &path)
{
    ffmpeg::quietLogs();
    const QByteArray url = ffmpeg::fileUrl(path);
    AVFormatContext *raw = nullptr;
    ffmpeg::Options options;
    options.set("protocol_whitelist", ffmpeg::protocolWhitelist);
    options.set("format_whitelist", containerWhitelist);
    int ret = avformat_open_input(&raw, url.constData(), nullptr, options.get());
    // An end of file this early means the container is cut short or empty, so it is reported as
    // invalid data.
    if (ret < 0)
        throw openError(path, ffmpeg::reason(ret == AVERROR_EOF ? AVERROR_INVALIDDATA : ret));
    OpenedInput opened;
    // avformat_open_input() frees the context itself when it fails, so ownership is taken only
    // after it has succeeded.
    opened.input.reset(raw);
    AVFormatContext *input = raw;

    if ((ret = avformat_find_stream_info(input, nullptr)) < 0)
        throw openError(path, ffmpeg::reason(ret == AVERROR_EOF ? AVERROR_INVALIDDATA : ret));
    // A container without any track is an empty recording (a take closed
    // before its first sample): no audio, and nothing wrong.
    if (input->nb_streams == 0)
        return opened;
    const AVCodec *decoder = nullptr;
    // This also fails when there is an audio stream but no decoder for it, so decoder is set from
    // here on.
    opened.streamIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (opened.streamIndex < 0)
        throw openError(path, ffmpeg::reason(opened.streamIndex));
    // Lets the demuxer skip tracks such as video or cover art; read() still checks the stream
    // index of each packet.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (int(i) != opened.streamIndex)
            input->streams[i]->discard = AVDISCARD_ALL;

    opened.codec.reset(avcodec_alloc_context3(decoder));
    if (!opened.codec)
        throw openError(path, ffmpeg::reason(AVERROR(ENOMEM)));
    AVCodecContext *codec = opened.codec.get();
    if ((ret = avcodec_parameters_to_context(codec, input->streams[opened.streamIndex]->codecpar)) < 0
        || (ret = avcodec_open2(codec, decoder, nullptr)) < 0)
        throw openError(path, ffmpeg::reason(ret));
    // read() derives its processing format and chunk size from these two values, so they must be
    // positive.
    if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
        throw openError(path, ffmpeg::reason(AVERROR_INVALIDDATA));
    return opened;
}

} // namespace

bool check(const QString &path)
{
    return openInput(path).codec != nullptr;
}

void read(const QString &path, double chunkSeconds, const std::function<void(std::vector<float>)> &handler)
{
    const OpenedInput opened = openInput(path);
    if (!opened.codec)
        return;
    AVFormatContext *input = opened.input.get();
    AVCodecContext *codec = opened.codec.get();
    const int streamIndex = opened.streamIndex;
    int ret = 0;

    // The processing format: 32-bit float at the file's own rate and channels.
    const AudioFormat processing{double(codec->sample_rate), codec->ch_layout.nb_channels, SampleType::float32, false};
    const double chunkFrames = chunkSeconds * processing.sampleRate;
    // The negated comparison also turns away NaN. At 48000 Hz in stereo, 0.5 s gives 24000 frames
    // and 192000 bytes, which passes; 0.00001 s gives 0.48 of a frame and reads nothing.
    if (!(chunkFrames >= 1.0) || chunkFrames > double(std::numeric_limits<std::uint32_t>::max())
        || chunkFrames * processing.channels * sizeof(float) > kMaxChunkBytes)
        return;
    std::optional<Chunker> chunker;
    try {
        // Only a failed allocation ends quietly here; other exceptions from the constructor reach
        // the caller.
        chunker.emplace(processing, std::int64_t(chunkFrames), handler);
    } catch (const std::bad_alloc &) {
        return;
    }

    const ffmpeg::PacketPtr packet(av_packet_alloc());
    const ffmpeg::FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        throw audioReadError(path, ffmpeg::reason(AVERROR(ENOMEM)));

    // Decodes what the decoder has ready; the end of the decoder's output is
    // reported as AVERROR_EOF.
    const auto drain = [&]() -> int {
        int r;
        while ((r = avcodec_receive_frame(codec, frame.get())) >= 0) {
            const bool fits = chunker->append(*frame);
            av_frame_unref(frame.get());
            if (!fits)
                throw audioReadError(path, QStringLiteral("文件中途改变了音频格式"));
        }
        // EAGAIN only says that the decoder wants another packet, the normal end of a round, so it
        // becomes 0.
        return r == AVERROR(EAGAIN) ? 0 : r;
    };

    for (;;) {
        ret = av_read_frame(input, packet.get());
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0)
            throw audioReadError(path, ffmpeg::reason(ret));
        // Because drain() empties the decoder after each packet, the next send is not refused for
        // frames still waiting to be collected.
        if (packet->stream_index == streamIndex)
            ret = avcodec_send_packet(codec, packet.get());
        av_packet_unref(packet.get());
        if (ret < 0 || (ret = drain()) < 0)
            throw audioReadError(path, ffmpeg::reason(ret));
    }
    // A null packet tells the decoder that the input is over, so that it releases the frames it
    // still holds back; without it the end of the audio could be lost.
    if ((ret = avcodec_send_packet(codec, nullptr)) < 0)
        throw audioReadError(path, ffmpeg::reason(ret));
    ret = drain();
    // After the flush AVERROR_EOF is the expected result, whereas inside the loop above it counts
    // as a failure.
    if (ret < 0 && ret != AVERROR_EOF)
        throw audioReadError(path, ffmpeg::reason(ret));
    chunker->finish();
}

} // namespace lark::AudioFileReader

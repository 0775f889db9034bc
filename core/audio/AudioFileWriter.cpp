#include "audio/AudioFileWriter.h"

#include "audio/ASRAudioFormat.h"
#include "audio/FFmpegSupport.h"
#include "util/LarkError.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QDir>
#include <algorithm>
#include <limits>

namespace lark {

namespace {

FileError writerError(const char *action, const QString &path, int averror)
{
    return FileError(QString::fromUtf8(action) + QDir::toNativeSeparators(path) + QStringLiteral("：")
                     + ffmpeg::reason(averror));
}

constexpr int kRate = int(ASRAudioFormat::sampleRate);

} // namespace

// The muxer, the AAC encoder and the queue that cuts the appended samples
// into the encoder's fixed frames (1024 samples).
struct AudioFileWriter::Encoder {
    AVFormatContext *output = nullptr;
    ffmpeg::CodecContextPtr codec;
    AVStream *stream = nullptr;
    ffmpeg::FifoPtr fifo;
    ffmpeg::FramePtr frame;
    ffmpeg::PacketPtr packet;
    std::int64_t nextPts = 0;

    ~Encoder()
    {
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }

    // 0 or a negative FFmpeg error code.
    int open(const QString &path)
    {
        ffmpeg::quietLogs();
        const QByteArray url = ffmpeg::fileUrl(path);
        // The .m4a file type: MPEG-4 audio with the "M4A " brand.
        int ret = avformat_alloc_output_context2(&output, nullptr, "ipod", url.constData());
        if (ret < 0)
            return ret;
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return AVERROR_ENCODER_NOT_FOUND;
        codec.reset(avcodec_alloc_context3(aac));
        if (!codec)
            return AVERROR(ENOMEM);
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = kRate;
        codec->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        codec->bit_rate = AudioFileWriter::bitRate;
        codec->profile = FF_PROFILE_AAC_LOW;
        codec->time_base = AVRational{1, kRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((ret = avcodec_open2(codec.get(), aac, nullptr)) < 0)
            return ret;

        stream = avformat_new_stream(output, nullptr);
        if (!stream)
            return AVERROR(ENOMEM);
        stream->time_base = AVRational{1, kRate};
        if ((ret = avcodec_parameters_from_context(stream->codecpar, codec.get())) < 0)
            return ret;

        if ((ret = avio_open(&output->pb, url.constData(), AVIO_FLAG_WRITE)) < 0)
            return ret;
        if ((ret = avformat_write_header(output, nullptr)) < 0)
            return ret;

        fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, codec->frame_size * 4));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!fifo || !frame || !packet)
            return AVERROR(ENOMEM);
        return 0;
    }

    int queue(const float *samples, int count)
    {
        void *planes[] = {const_cast<float *>(samples)};
        const int ret = av_audio_fifo_write(fifo.get(), planes, count);
        return ret < 0 ? ret : 0;
    }

    // Encodes every whole frame queued; with `all`, also the shorter rest.
    int encodeQueued(bool all)
    {
        const int frameSize = codec->frame_size;
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (all && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            av_frame_unref(frame.get());
            frame->nb_samples = n;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kRate;
            int ret = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            if (ret < 0 || (ret = av_frame_get_buffer(frame.get(), 0)) < 0)
                return ret;
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void **>(frame->data), n) != n)
                return AVERROR_BUG;
            frame->pts = nextPts;
            nextPts += n;
            if ((ret = send(frame.get())) < 0)
                return ret;
        }
        return 0;
    }

    // Sends one frame (null: end of stream) and writes every packet it yields.
    int send(AVFrame *f)
    {
        int ret = avcodec_send_frame(codec.get(), f);
        if (ret < 0)
            return ret;
        while ((ret = avcodec_receive_packet(codec.get(), packet.get())) >= 0) {
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((ret = av_interleaved_write_frame(output, packet.get())) < 0)
                return ret;
        }
        return (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) ? 0 : ret;
    }

    int finish()
    {
        int ret = encodeQueued(true);
        if (ret >= 0)
            ret = send(nullptr);
        if (ret >= 0)
            ret = av_write_trailer(output);
        if (ret >= 0 && output->pb && output->pb->error < 0)
            ret = output->pb->error;
        const int closed = avio_closep(&output->pb);
        return ret < 0 ? ret : closed;
    }
};

AudioFileWriter::AudioFileWriter(const QString &path) : m_path(path), m_encoder(std::make_unique<Encoder>())
{
    const int ret = m_encoder->open(path);
    if (ret < 0) {
        m_encoder.reset();
        throw writerError("无法创建音频文件 ", path, ret);
    }
}

AudioFileWriter::~AudioFileWriter()
{
    try {
        close();
    } catch (const LarkError &) {
        // Dropping a writer cannot report; close() is where a caller hears of it.
    }
}

void AudioFileWriter::write(std::span<const float> samples)
{
    if (!m_encoder || samples.empty())
        return;
    // The FIFO counts in int; feed very long lists in pieces.
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t offset = 0; offset < samples.size(); offset += piece) {
        const int count = int(std::min(piece, samples.size() - offset));
        int ret = m_encoder->queue(samples.data() + offset, count);
        if (ret >= 0)
            ret = m_encoder->encodeQueued(false);
        if (ret < 0)
            throw writerError("无法写入音频文件 ", m_path, ret);
    }
    m_frames += std::int64_t(samples.size());
}

void AudioFileWriter::close()
{
    if (!m_encoder)
        return;
    const std::unique_ptr<Encoder> encoder = std::move(m_encoder);
    const int ret = encoder->finish();
    if (ret < 0)
        throw writerError("无法完成音频文件 ", m_path, ret);
}

double AudioFileWriter::durationSeconds() const
{
    return double(m_frames) / ASRAudioFormat::sampleRate;
}

} // namespace lark

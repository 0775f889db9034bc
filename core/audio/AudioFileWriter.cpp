#include "audio/AudioFileWriter.h"

#include "audio/ASRAudioFormat.h"
#include "audio/FFmpegSupport.h"
#include "util/FileOps.h"
#include "util/LarkError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace lark {

namespace {

FileError writerError(const char *action, const QString &path, int averror)
{
    return FileError(QString::fromUtf8(action) + QDir::toNativeSeparators(path) + QStringLiteral("：")
                     + ffmpeg::reason(averror));
}

constexpr int kRate = int(ASRAudioFormat::sampleRate);

// The muxer's settings while recording: fragmented MPEG-4 whose header waits
// for the first fragment (so it carries the encoder's priming as an edit),
// and a fragment at least every half second.
void setFragmented(ffmpeg::Options &options)
{
    options.set("movflags", "+empty_moov+delay_moov+default_base_moof");
    options.set("frag_duration", QByteArray::number(qint64(AudioFileWriter::fragmentSeconds * 1e6)).constData());
}

// The top-level boxes of an MPEG-4 file, read as far as the file goes; a box
// cut short by the end of the file is still seen, with what it holds of its
// content.
template <typename Visit>
void forEachTopBox(const QString &path, Visit visit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    qint64 at = 0;
    while (at + 8 <= size) {
        unsigned char header[16];
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(header), 8) != 8)
            return;
        std::uint64_t boxSize = (std::uint64_t(header[0]) << 24) | (std::uint64_t(header[1]) << 16)
                              | (std::uint64_t(header[2]) << 8) | std::uint64_t(header[3]);
        const QByteArray type(reinterpret_cast<const char *>(header) + 4, 4);
        qint64 headerSize = 8;
        if (boxSize == 1) {
            if (file.read(reinterpret_cast<char *>(header) + 8, 8) != 8)
                return;
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = (boxSize << 8) | header[i];
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = std::uint64_t(size - at);
        }
        if (boxSize < std::uint64_t(headerSize))
            return;
        const qint64 left = size - at - headerSize;
        const qint64 content = boxSize - std::uint64_t(headerSize) > std::uint64_t(left)
                                 ? left
                                 : qint64(boxSize - std::uint64_t(headerSize));
        if (!visit(type, content))
            return;
        if (boxSize > std::uint64_t(size - at))
            return;
        at += qint64(boxSize);
    }
}

// Flushes a written file's data to the disk, so that the rename that puts it
// in place can never leave an empty file after a power cut.
// 0 or the errno value.
int syncData(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = ::fdatasync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Nothing reaches the file before its first fragment; a file that cannot
// take a byte (a full disk) is refused now, when the take starts, rather than
// half a second into it. The byte is taken back at once. 0 or a negative
// FFmpeg error.
int probeWritable(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return AVERROR(errno);
    int err = 0;
    if (::pwrite(fd, "", 1, 0) != 1 || ::ftruncate(fd, 0) != 0)
        err = errno;
    ::close(fd);
    return err ? AVERROR(err) : 0;
}

// Copies every whole packet of the audio track of `from` (fragmented or not)
// into an ordinary MPEG-4 file at `to`. Returns 0 or a negative FFmpeg error;
// `samples` receives the sound the copy holds, priming excluded.
int copyPackets(const QString &from, const QString &to, std::int64_t &samples)
{
    ffmpeg::quietLogs();
    samples = 0;
    AVFormatContext *raw = nullptr;
    ffmpeg::Options inputOptions;
    inputOptions.set("protocol_whitelist", ffmpeg::protocolWhitelist);
    inputOptions.set("format_whitelist", "mov");
    int ret = avformat_open_input(&raw, ffmpeg::fileUrl(from).constData(), nullptr, inputOptions.get());
    if (ret < 0)
        return ret == AVERROR_EOF ? AVERROR_INVALIDDATA : ret;
    const ffmpeg::InputPtr input(raw);
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return streamIndex;
    const AVStream *in = input->streams[streamIndex];
    if (in->codecpar->codec_id != AV_CODEC_ID_AAC || in->codecpar->sample_rate <= 0)
        return AVERROR_INVALIDDATA;

    struct Output {
        AVFormatContext *context = nullptr;
        ~Output()
        {
            if (context) {
                if (context->pb)
                    avio_closep(&context->pb);
                avformat_free_context(context);
            }
        }
    } output;
    const QByteArray url = ffmpeg::fileUrl(to);
    if ((ret = avformat_alloc_output_context2(&output.context, nullptr, "ipod", url.constData())) < 0)
        return ret;
    AVStream *out = avformat_new_stream(output.context, nullptr);
    if (!out)
        return AVERROR(ENOMEM);
    if ((ret = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0)
        return ret;
    out->codecpar->codec_tag = 0;
    const int frameSize = in->codecpar->frame_size > 0 ? in->codecpar->frame_size : 1024;
    out->codecpar->frame_size = frameSize;
    out->time_base = in->time_base;
    if ((ret = avio_open(&output.context->pb, url.constData(), AVIO_FLAG_WRITE)) < 0)
        return ret;
    if ((ret = avformat_write_header(output.context, nullptr)) < 0)
        return ret;

    const ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    std::int64_t first = AV_NOPTS_VALUE;
    std::int64_t end = 0;
    for (;;) {
        // The end of the file, or the fragment a kill cut: what came before
        // is all there is.
        if (av_read_frame(input.get(), packet.get()) < 0)
            break;
        if (packet->stream_index != streamIndex || packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(packet.get());
            break;
        }
        if (first == AV_NOPTS_VALUE)
            first = packet->pts;
        // Each AAC-LC packet holds one frame of 1024 samples; the demuxer
        // does not always say so.
        if (packet->duration <= 0)
            packet->duration = av_rescale_q(frameSize, AVRational{1, in->codecpar->sample_rate}, in->time_base);
        end = std::max(end, packet->pts + packet->duration);
        av_packet_rescale_ts(packet.get(), in->time_base, out->time_base);
        packet->stream_index = out->index;
        packet->pos = -1;
        ret = av_write_frame(output.context, packet.get());
        av_packet_unref(packet.get());
        if (ret < 0)
            return ret;
    }
    if ((ret = av_write_trailer(output.context)) < 0)
        return ret;
    if (output.context->pb->error < 0)
        return output.context->pb->error;
    if ((ret = avio_closep(&output.context->pb)) < 0)
        return ret;
    // The packets before time zero are the encoder's priming, which the
    // ordinary file's edit skips.
    if (first != AV_NOPTS_VALUE)
        samples = av_rescale_q(end - std::max<std::int64_t>(first, 0), in->time_base,
                               AVRational{1, in->codecpar->sample_rate});
    return 0;
}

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
    // The error that stopped the encoded sound from reaching the file.
    int storeError = 0;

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
        ffmpeg::Options options;
        setFragmented(options);
        if ((ret = avformat_write_header(output, options.get())) < 0)
            return ret;
        if ((ret = probeWritable(path)) < 0)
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
            // Once the file failed to take a fragment (a full disk), the
            // rest of the take is encoded and dropped; finishing reports it.
            if (storeError < 0) {
                av_packet_unref(packet.get());
                continue;
            }
            if ((ret = av_interleaved_write_frame(output, packet.get())) < 0) {
                if (output->pb->error >= 0)
                    return ret;
                storeError = output->pb->error;
                continue;
            }
            // A fragment the muxer cut goes to the kernel now, where a kill
            // of this process cannot take it back.
            avio_flush(output->pb);
            if (output->pb->error < 0)
                storeError = output->pb->error;
        }
        return (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) ? 0 : ret;
    }

    int finish()
    {
        if (storeError < 0) {
            avio_closep(&output->pb);
            return storeError;
        }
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
    // The fragmented file stays in place, readable, until its ordinary copy
    // is whole.
    makeOrdinary(m_path);
}

bool AudioFileWriter::isFragmented(const QString &path)
{
    bool fragmented = false;
    forEachTopBox(path, [&](const QByteArray &type, qint64) {
        fragmented = type == "moof";
        return !fragmented;
    });
    return fragmented;
}

bool AudioFileWriter::holdsSound(const QString &path)
{
    // Soundless only when every byte is accounted for by the headers a take
    // begins with: anything else (a media box with content, a fragment, a
    // box or bytes nobody here knows) may be sound and is not called none.
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    qint64 seen = 0;
    bool sound = false;
    forEachTopBox(path, [&](const QByteArray &type, qint64 content) {
        const bool header = type == "ftyp" || type == "free" || type == "skip" || type == "wide" || type == "moov";
        sound = !(header || (type == "mdat" && content == 0));
        seen += content + 8;
        return !sound;
    });
    // What follows the last box seen is at most a box header cut short.
    return sound || info.size() - seen >= 8;
}

QString AudioFileWriter::rewritePath(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".rewrite");
}

std::int64_t AudioFileWriter::makeOrdinary(const QString &path)
{
    const QString temp = rewritePath(path);
    QFile::remove(temp);
    std::int64_t samples = 0;
    int ret = copyPackets(path, temp, samples);
    if (ret >= 0) {
        if (const int err = syncData(temp))
            ret = AVERROR(err);
    }
    if (ret >= 0 && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        ret = AVERROR(errno);
    if (ret < 0) {
        QFile::remove(temp);
        throw writerError("无法完成音频文件 ", path, ret);
    }
    files::syncFolder(QFileInfo(path).path());
    return samples;
}

double AudioFileWriter::durationSeconds() const
{
    return double(m_frames) / ASRAudioFormat::sampleRate;
}

} // namespace lark

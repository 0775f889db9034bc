#pragma once
// Writes one take as an MPEG-4 audio file (".m4a"): one AAC-LC track,
// 16000 Hz, mono, 48 kbit/s, encoded from ASRAudioFormat samples. The file is
// created when the writer is made and is complete only once it is closed.
//
// The writer has no thread affinity: the recorder appends from its serial
// writer thread and closes after draining that thread. Calls must not overlap.
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace lark {

class AudioFileWriter {
public:
    // Creates the file (replacing one of that name). Throws FileError when it
    // cannot be created.
    explicit AudioFileWriter(const QString &path);
    // Closes the file if still open; an error while finishing is dropped here,
    // call close() to see it.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter &) = delete;
    AudioFileWriter &operator=(const AudioFileWriter &) = delete;

    // Appends samples (32-bit float, 16 kHz, mono). Does nothing when the
    // list is empty or the writer is closed. Throws FileError when encoding or
    // writing fails; the samples are then not counted.
    void write(std::span<const float> samples);

    // Encodes what is still buffered, finishes the file and closes it. Later
    // writes do nothing and a second close does nothing. Throws FileError
    // when the file could not be finished (for example a full disk): the take
    // on disk is then incomplete, which the caller must learn of.
    void close();

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_encoder != nullptr; }
    // Samples accepted by write() so far.
    std::int64_t frames() const { return m_frames; }
    double durationSeconds() const;

    static constexpr int bitRate = 48000;

private:
    struct Encoder;
    QString m_path;
    std::unique_ptr<Encoder> m_encoder;
    std::int64_t m_frames = 0;
};

} // namespace lark

#pragma once
// Writes one take as an MPEG-4 audio file (".m4a"): one AAC-LC track,
// 16000 Hz, mono, 48 kbit/s, encoded from ASRAudioFormat samples. The file is
// created when the writer is made and is complete only once it is closed.
//
// While the take runs the file is fragmented MPEG-4: every half second of
// encoded sound goes to the file as a fragment that can be read on its own,
// so a process killed mid-take (or a crash of the audio stack) leaves all but
// the last second or so readable. Closing rewrites it as an ordinary MPEG-4
// file with an exact duration, beside it, and renames that over it, so a
// finished take is one plain file whatever instant the process dies at.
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
    // list is empty or the writer is closed. Throws FileError when encoding
    // fails; the samples are then not counted. A file that stops taking the
    // encoded sound (a full disk) does not fail the append: the samples were
    // recorded, the rest of the take is dropped and close() reports it.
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
    // The longest stretch of encoded sound held back before it is written out
    // as a fragment.
    static constexpr double fragmentSeconds = 0.5;

    // Whether the file is a take cut short while recording: fragmented, as
    // the writer leaves it until it is closed.
    static bool isFragmented(const QString &path);
    // Whether any encoded sound reached the file at all: false for an empty
    // file, or one cut before its first fragment (only its file type and
    // headers, or a media box without content).
    static bool holdsSound(const QString &path);
    // Rewrites a fragmented take, whole or cut short by a crash, as the
    // ordinary file a closed writer leaves: every whole packet is kept, a
    // fragment cut in the middle is dropped from its first damaged packet.
    // Written beside the file and renamed over it, so the file is replaced
    // only by a whole one. Returns the samples the rewritten file holds (its
    // encoder priming excluded). Throws FileError when the file cannot be read
    // at all or the new one cannot be written.
    static std::int64_t makeOrdinary(const QString &path);
    // The file the rewrite writes before it is renamed over `path`; one left
    // by a process killed during the rewrite can be removed.
    static QString rewritePath(const QString &path);

private:
    struct Encoder;
    QString m_path;
    std::unique_ptr<Encoder> m_encoder;
    std::int64_t m_frames = 0;
};

} // namespace lark

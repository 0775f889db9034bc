#pragma once
// Reads an audio file of any common format and hands it over as a sequence of
// ASRAudioFormat chunks (32-bit float, 16 kHz, mono), so that a long file is
// never held whole in memory. Runs wholly on the caller's thread.
#include <QString>

#include <functional>
#include <vector>

namespace lark::AudioFileReader {

// Calls the handler once per chunk of chunkSeconds of the file's own audio
// (the last chunk may be shorter), synchronously, before it returns. A chunk
// is converted to 16 kHz mono; the handler is called even when the conversion
// gave no samples. Throws FileError when the file cannot be opened, is not
// audio or cannot be read to its end (chunks already handed over stay handed
// over), and AudioFrontEndError::converterUnavailable for a sample rate or
// channel count that cannot be converted. A chunkSeconds that gives no whole
// frame, or a chunk too large to hold, reads nothing and raises nothing.
void read(const QString &path, double chunkSeconds, const std::function<void(std::vector<float>)> &handler);

// Opens the file as read() does and fails as read() would before its first
// chunk, without decoding anything: for vetting a file before it is handed
// to another player. False for a file without any track (an empty take),
// which read() reads as no audio.
bool check(const QString &path);

// The container formats the reader opens; anything else (playlists, scripts
// that refer to other files) is refused as not audio.
extern const char *const containerWhitelist;

} // namespace lark::AudioFileReader

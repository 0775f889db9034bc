#pragma once
// What the model-check helper needs to build the very configuration this
// process is about to load: the model's files, the options and the token list
// to use. It travels as JSON on the helper's standard input.
#include "audio/ASRModel.h"
#include "audio/RecognizerOptions.h"

#include <QByteArray>
#include <QString>

namespace lark::sherpa {

struct ProbeRequest {
    bool online = true;
    ASRModel model;
    RecognizerOptions options;
    QString tokens; // the token list handed to a streaming recogniser

    friend bool operator==(const ProbeRequest &, const ProbeRequest &) = default;

    QByteArray encode() const;
    // Throws DecodeError on anything that is not a request.
    static ProbeRequest decode(const QByteArray &json);
};

// How the helper reports back: stage bytes on a pipe, then its exit status.
namespace probeProtocol {
inline constexpr char stageRecognizer = 'R';
inline constexpr char stageDetector = 'V';
inline constexpr char stageDone = 'K';

inline constexpr int exitNullHandle = 10;
inline constexpr int exitLibraryExit = 11;
inline constexpr int exitThrown = 12;
inline constexpr int exitTerminated = 13;
inline constexpr int exitBadRequest = 14;

// The descriptor the helper writes its stages to.
inline constexpr int stageDescriptor = 3;
} // namespace probeProtocol

// The helper's whole work: reads the request from requestFd, loads it and
// writes the stages to stageFd. Never returns: it ends the process with one
// of the exit statuses above (0 when everything loaded).
[[noreturn]] void runProbeHelper(int requestFd, int stageFd);

} // namespace lark::sherpa

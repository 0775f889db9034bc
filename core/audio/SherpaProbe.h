#pragma once
// sherpa-onnx ends the whole process (exit or an uncaught exception) on some
// damaged or mismatched model files instead of returning a null handle. Before
// the files are loaded in this process, the same configuration is therefore
// loaded once in a short-lived child process: whatever the library does to
// that child, this process only learns whether the load worked.
#include "audio/SherpaOnnxApi.h"

#include <QString>
#include <QStringList>

namespace lark::sherpa {

enum class ProbeOutcome {
    loads,           // recogniser (and detector) created
    recognizerFails, // null handle, exit or crash while loading the recogniser
    detectorFails    // same while loading the voice-activity detector
};

ProbeOutcome probeOnline(const SherpaOnnxOnlineRecognizerConfig &config);
ProbeOutcome probeOffline(const SherpaOnnxOfflineRecognizerConfig &config, const SherpaOnnxVadModelConfig &vad);

// A text that changes whenever any of the files (path, size, modification
// time) changes; missing files take part as missing.
QString filesFingerprint(const QStringList &paths);

// Loads that already succeeded in this process, keyed by the caller; a load is
// probed again only when its key is new.
bool probedBefore(const QString &key);
void rememberProbe(const QString &key);

} // namespace lark::sherpa

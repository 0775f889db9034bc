#pragma once
// sherpa-onnx ends the whole process (exit or an uncaught exception) on some
// damaged or mismatched model files instead of returning a null handle. Before
// the files are loaded in this process, the same configuration is therefore
// loaded once by a short-lived helper program ("voxlark-asr-probe"): whatever
// the library does to the helper, this process only learns whether the load
// worked. The helper is a fresh program rather than a fork of this one, as a
// forked copy of a multi-threaded process can hang on a lock another thread
// held at the moment of the fork.
#include "audio/SherpaProbeRequest.h"

#include <QString>
#include <QStringList>

namespace lark::sherpa {

enum class ProbeOutcome {
    loads,           // recogniser (and detector) created
    recognizerFails, // null handle, exit or crash while loading the recogniser
    detectorFails,   // same while loading the voice-activity detector
    helperMissing    // the helper program could not be found or started
};

ProbeOutcome probeLoad(const ProbeRequest &request);

// The helper: $LARK_ASR_PROBE when set, else "voxlark-asr-probe" beside this
// program or in its "../libexec/voxlark" folder. Empty when none exists.
QString probeHelperPath();

// A text that changes whenever any of the files (path, size, modification
// time) changes; missing files take part as missing.
QString filesFingerprint(const QStringList &paths);

// Loads that already succeeded in this process, keyed by the caller; a load is
// probed again only when its key is new.
bool probedBefore(const QString &key);
void rememberProbe(const QString &key);

} // namespace lark::sherpa

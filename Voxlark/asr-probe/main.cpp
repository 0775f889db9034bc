// voxlark-asr-probe: loads one speech-model configuration and reports whether
// it loaded, so that a model that makes sherpa-onnx end its process ends this
// helper instead of the application. Started only by the application.
#include "audio/SherpaProbeRequest.h"

#include <unistd.h>

int main()
{
    lark::sherpa::runProbeHelper(STDIN_FILENO, lark::sherpa::probeProtocol::stageDescriptor);
}

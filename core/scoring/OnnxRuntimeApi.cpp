#include "scoring/OnnxRuntimeApi.h"

namespace lark::ort {

const OrtApi *api()
{
    // Asked once: the table is static inside the runtime and never changes.
    static const OrtApi *const table = [] {
        const OrtApiBase *base = OrtGetApiBase();
        return base && base->GetApi ? base->GetApi(kApiVersion) : nullptr;
    }();
    return table;
}

} // namespace lark::ort

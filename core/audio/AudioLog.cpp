/*
 * Defines the category behind audioLog(), which the header only declares.
 */
#include "audio/AudioLog.h"

namespace lark {
Q_LOGGING_CATEGORY(audioLog, "app.voxlark.Voxlark.audio")
}

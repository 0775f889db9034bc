#pragma once
// The one log of the audio front end ("app.voxlark.Voxlark" / "audio").
#include <QLoggingCategory>

namespace lark {
Q_DECLARE_LOGGING_CATEGORY(audioLog)
}

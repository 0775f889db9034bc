#pragma once
// Whether the interface may move: celebrations, counting numbers and fades
// honour the desktop's "reduce motion" wish. GNOME keeps it as
// org.gnome.desktop.interface enable-animations; VOXLARK_REDUCE_MOTION=1
// forces it on any desktop. Read once, at the first question (main asks
// early): a page that starts still and begins to move half-way would look
// broken, so the choice holds for the whole run.
#include <QString>

#include <optional>

namespace lark::Motion {

// True when motion should be reduced. Reads the setting on the first call.
bool reduced();
// Overrides what was read (tests, and a future in-app switch).
void setReduced(bool reduced);

// The rule on its own: the environment value of VOXLARK_REDUCE_MOTION
// (absent when unset) and GNOME's enable-animations (absent when the schema
// or key does not exist on this machine).
bool decide(const std::optional<QString> &environment, std::optional<bool> enableAnimations);

// GNOME's enable-animations through GSettings; absent when the schema is not
// installed (asking GSettings for a missing schema would abort the process).
std::optional<bool> gnomeEnableAnimations();

} // namespace lark::Motion

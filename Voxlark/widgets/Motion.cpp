#include "widgets/Motion.h"

// GLib's headers use the name `signals` for a struct member, which Qt
// defines as a keyword; keep Qt's macro out of their way.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QtGlobal>

namespace lark::Motion {

namespace {

std::optional<bool> &stored()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool decide(const std::optional<QString> &environment, std::optional<bool> enableAnimations)
{
    if (environment && environment->trimmed() == u"1")
        return true;
    if (enableAnimations)
        return !*enableAnimations;
    return false;
}

std::optional<bool> gnomeEnableAnimations()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return std::nullopt;
    std::optional<bool> result;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        result = g_settings_get_boolean(settings, "enable-animations") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return result;
}

bool reduced()
{
    std::optional<bool> &value = stored();
    if (!value) {
        std::optional<QString> environment;
        if (qEnvironmentVariableIsSet("VOXLARK_REDUCE_MOTION"))
            environment = qEnvironmentVariable("VOXLARK_REDUCE_MOTION");
        // The environment alone decides when it forces reduced motion, so a
        // machine without a session bus is never asked.
        value = decide(environment, decide(environment, std::nullopt) ? std::nullopt : gnomeEnableAnimations());
    }
    return *value;
}

void setReduced(bool reduced)
{
    stored() = reduced;
}

} // namespace lark::Motion

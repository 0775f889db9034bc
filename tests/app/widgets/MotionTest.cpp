#include "widgets/Motion.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace lark;

TEST(Motion, EnvironmentForcesAndGnomeDecidesOtherwise)
{
    struct Case {
        std::optional<QString> env;
        std::optional<bool> enableAnimations;
        bool reduced;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false}, // no setting anywhere: motion
        {std::nullopt, true, false},         // GNOME animates
        {std::nullopt, false, true},         // GNOME animations off
        {QStringLiteral("1"), true, true},   // forced over GNOME
        {QStringLiteral("1"), std::nullopt, true},
        {QStringLiteral(" 1\n"), std::nullopt, true}, // stray white space from a shell
        {QStringLiteral("0"), false, true},           // "0" forces nothing; GNOME still decides
        {QStringLiteral("0"), true, false},
        {QStringLiteral("yes"), std::nullopt, false},
        {QString(), std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Motion::decide(c.env, c.enableAnimations), c.reduced)
            << (c.env ? c.env->toStdString() : "<unset>") << " / "
            << (c.enableAnimations ? (*c.enableAnimations ? "animate" : "still") : "<no schema>");
}

TEST(Motion, OverrideHoldsUntilChanged)
{
    Motion::setReduced(true);
    EXPECT_TRUE(Motion::reduced());
    Motion::setReduced(false);
    EXPECT_FALSE(Motion::reduced());
}

TEST(Motion, ReadsGnomeAnimationsWhenTheSchemaIsInstalled)
{
    // An in-memory settings store: the desktop's own store is never read
    // by tests, so the key holds its shipped default (animations on).
    qputenv("GSETTINGS_BACKEND", "memory");
    const std::optional<bool> enabled = Motion::gnomeEnableAnimations();
    if (!QFileInfo::exists(QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml")))
        GTEST_SKIP() << "no GNOME interface schema on this machine";
    ASSERT_TRUE(enabled.has_value());
    EXPECT_TRUE(*enabled);
}

/*
 * Checks the identifiers of the practice modules and which speech recognition models each module
 * accepts. Raw values are looked up exactly and go through JSON as strings. The support rule takes
 * a module and a model kind, and is restrictive for reading aloud.
 */
#include "config/ModuleKind.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(ModuleKind, RawValuesAreExact)
{
    EXPECT_EQ(moduleKind::fromRawValue(QStringLiteral("readAloud")), ModuleKind::readAloud);
    // A near miss such as "readaloud" gives an empty optional, because lookup ignores neither case
    // nor separators.
    for (const char *bad : {"ReadAloud", "read_aloud", "", "readaloud"})
        EXPECT_FALSE(moduleKind::fromRawValue(QString::fromUtf8(bad)).has_value()) << bad;
    // The list is compared in order, so moving a module is a visible change just like adding one.
    EXPECT_EQ(moduleKind::allCases(),
              (QList<ModuleKind>{ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary}));
    for (ModuleKind k : moduleKind::allCases())
        EXPECT_EQ(moduleKind::fromJson(moduleKind::toJson(k)), k);
    EXPECT_THROW(moduleKind::fromJson(QJsonValue(QStringLiteral("Retell"))), DecodeError);
    EXPECT_THROW(moduleKind::fromJson(QJsonValue(3)), DecodeError);
}

TEST(ModuleKind, OnlyReadAloudNeedsStreamingModels)
{
    struct Case {
        ModuleKind module;
        ASRModelKind model;
        bool supported;
    };
    // Reading aloud refuses three of the model kinds listed and accepts two. The retell and diary
    // rows use kinds that reading aloud refuses, which shows that the limit belongs to the module
    // and not to the model.
    const Case cases[] = {
        {ModuleKind::readAloud, ASRModelKind::qwen3Asr, false},
        {ModuleKind::readAloud, ASRModelKind::fireRedAsrCtc, false},
        {ModuleKind::readAloud, ASRModelKind::fireRedAsr, false},
        {ModuleKind::readAloud, ASRModelKind::paraformer, true},
        {ModuleKind::readAloud, ASRModelKind::zipformer2Ctc, true},
        {ModuleKind::retell, ASRModelKind::qwen3Asr, true},
        {ModuleKind::diary, ASRModelKind::fireRedAsr, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(moduleKind::supports(c.module, c.model), c.supported)
            << moduleKind::rawValue(c.module).toStdString() << "/" << asrModelKind::rawValue(c.model).toStdString();
    EXPECT_EQ(asrModelKind::fromRawValue(QStringLiteral("zipformer2Ctc")), ASRModelKind::zipformer2Ctc);
    EXPECT_FALSE(asrModelKind::fromRawValue(QStringLiteral("Paraformer")).has_value());
}

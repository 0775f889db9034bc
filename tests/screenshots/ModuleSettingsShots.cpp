// Shots of the module settings pages on private folders: read aloud with
// only offline models installed (the streaming warning beside the CTC model
// picker) and with a GOP choice but no CTC model (the CTC warning, the
// stepper at its top), retell with a chosen model and profile and without a
// prompt, and the spoken-practice page with its three sections, at the
// settings window's size (the form scrolls) and at full length.
#include "Shots.h"

#include "config/LLMProfile.h"
#include "settings/ModuleSettings.h"
#include "state/AppState.h"
#include "support/ui/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace lark;

namespace {

void install(const test::WindowFixture &fixture, const QString &name, const QStringList &files)
{
    for (const QString &file : files) {
        const QString path = fixture.modelsDirectory() + QLatin1Char('/') + name + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
    }
}

const QStringList fireRedFiles{"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt", "silero_vad.onnx"};
const QStringList ctcFiles{"model.int8.onnx", "tokens.txt", "silero_vad.onnx"};
const QStringList qwenFiles{"conv_frontend.onnx", "encoder.onnx", "decoder.onnx", "tokenizer/vocab.json"};

enum Installed { streaming = 1, offline = 2, ctc = 4 };

QWidget *page(ModuleKind module, int installed, const std::function<void(AppConfig &)> &edit = {})
{
    auto *fixture = new test::WindowFixture;
    if (!(installed & streaming))
        QDir(fixture->modelsDirectory() + QLatin1Char('/') + test::SessionEnvironment::streamingModelName)
            .removeRecursively();
    if (installed & offline) {
        install(*fixture, QStringLiteral("sherpa-onnx-fire-red-asr2-zh_en-int8-2025-02-26"), fireRedFiles);
        install(*fixture, QStringLiteral("sherpa-onnx-qwen3-asr-0.6b-int8"), qwenFiles);
    }
    if (installed & ctc)
        install(*fixture, QStringLiteral("sherpa-onnx-fire-red-asr2-ctc-zh_en-int8"), ctcFiles);
    AppConfig config = fixture->configFor(test::WindowFixture::Start::oneUser);
    config.llmProfiles = {
        LLMProfile(QStringLiteral("local"), QStringLiteral("本地模型"), QStringLiteral("http://127.0.0.1:8080/v1"),
                   QString(), QStringLiteral("qwen2.5-7b")),
        LLMProfile(QStringLiteral("cloud"), QStringLiteral("云端"), QStringLiteral("https://api.example.com/v1"),
                   QString(), QStringLiteral("deepseek-chat"))};
    if (edit)
        edit(config);
    AppState &app = fixture->makeApp(config);
    auto *view = new ModuleSettings(app, module);
    QObject::connect(view, &QObject::destroyed, qApp,
                     [fixture] { QTimer::singleShot(0, qApp, [fixture] { delete fixture; }); });
    return view;
}

void retellChoices(AppConfig &c)
{
    ModuleConfig m = c[ModuleKind::retell];
    m.asrModel = QStringLiteral("sherpa-onnx-qwen3-asr-0.6b-int8");
    m.asrOptions.rule2MinTrailingSilence = 1.6f;
    m.llmProfileID = QStringLiteral("cloud");
    c.setModule(ModuleKind::retell, m);
}

} // namespace

VOXLARK_SHOT("module-settings-read-aloud-offline-only", QSize(640, 520))
{
    return page(ModuleKind::readAloud, offline | ctc);
}

VOXLARK_SHOT("module-settings-read-aloud-no-ctc", QSize(640, 520))
{
    return page(ModuleKind::readAloud, streaming | offline, [](AppConfig &c) {
        ModuleConfig m = c[ModuleKind::readAloud];
        m.scoring = ScoringEngine::ctcGOP;
        m.asrOptions.decodingMethod = QStringLiteral("modified_beam_search");
        m.asrOptions.rule2MinTrailingSilence = 3.0f;
        c.setModule(ModuleKind::readAloud, m);
    });
}

VOXLARK_SHOT("module-settings-retell", QSize(640, 520))
{
    return page(ModuleKind::retell, streaming | offline | ctc, retellChoices);
}

VOXLARK_SHOT("module-settings-retell-full", QSize(640, 900))
{
    return page(ModuleKind::retell, streaming | offline | ctc, retellChoices);
}

VOXLARK_SHOT("module-settings-retell-no-prompt", QSize(640, 520))
{
    return page(ModuleKind::retell, 0, [](AppConfig &c) {
        ModuleConfig m = c[ModuleKind::retell];
        m.prompt.reset();
        c.setModule(ModuleKind::retell, m);
    });
}

VOXLARK_SHOT("module-settings-diary", QSize(640, 520))
{
    return page(ModuleKind::diary, streaming | offline);
}

VOXLARK_SHOT("module-settings-diary-full", QSize(640, 1400))
{
    return page(ModuleKind::diary, streaming | offline);
}

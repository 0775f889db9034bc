/*
 * Prepares inputs for speech tests: model files made by running a Python script, damaged files,
 * and synthetic audio. The model makers differ only in the arguments they pass to
 * runFakeModelScript(), and hand back the given path for direct use. Failures to make or change a
 * file are mostly thrown as runtime_error.
 */
#include "support/FakeModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

namespace lark::test {

void runFakeModelScript(const QStringList &args)
{
    QProcess p;
    // Puts error output into the same stream, so readAll() below can include it in the exception
    // text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VOXLARK_PYTHON),
            QStringList{QStringLiteral(VOXLARK_SOURCE_DIR "/tests/support/fake_models.py")} + args);
    // Waits without a time limit. A script that cannot start makes waitForFinished() false, so the
    // exit status is only looked at after a real run.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("fake_models.py " + args.join(QLatin1Char(' ')).toStdString()
                                 + " failed: " + p.readAll().toStdString());
}

QString makeFakeSileroVad(const QString &path, const QStringList &flags)
{
    runFakeModelScript(QStringList{QStringLiteral("vad"), path} + flags);
    return path;
}

QString makeFakeFireRedCtc(const QString &dir, const QStringList &flags)
{
    runFakeModelScript(QStringList{QStringLiteral("fire-red-ctc"), dir} + flags);
    return dir;
}

QString makeFakeZipformer2Ctc(const QString &dir, const QStringList &flags)
{
    runFakeModelScript(QStringList{QStringLiteral("zipformer2-ctc"), dir} + flags);
    return dir;
}

QString makeSpellingZipformer2Ctc(const QString &dir, const QString &sentence)
{
    runFakeModelScript({QStringLiteral("zipformer2-ctc"), dir, QStringLiteral("--spell"), sentence});
    return dir;
}

void writeGarbage(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray data(bytes, '\0');
    // The fixed seed makes the bytes the same on each run; the unsigned arithmetic wraps by
    // design.
    quint32 x = 12345;
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    f.write(data);
}

void truncateToHalf(const QString &path)
{
    QFile f(path);
    // Odd sizes round down: 1001 bytes become 500.
    if (!f.resize(f.size() / 2))
        throw std::runtime_error("cannot truncate " + path.toStdString());
}

std::vector<float> noiseBursts(double totalSeconds, const QList<std::pair<double, double>> &bursts)
{
    // Adding 0.5 rounds to the nearest sample, so 0.1 seconds gives 1600.
    const auto n = static_cast<size_t>(totalSeconds * 16000.0 + 0.5);
    std::vector<float> out(n, 0.0f);
    quint32 x = 1;
    for (size_t i = 0; i < n; ++i) {
        // Advances during silence too, so the noise at a given sample does not depend on which
        // bursts are asked for.
        x = x * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / 16000.0;
        for (const auto &[start, end] : bursts)
            if (t >= start && t < end)
                out[i] = 0.3f * (static_cast<float>(x >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f);
    }
    return out;
}

} // namespace lark::test

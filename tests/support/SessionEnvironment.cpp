/*
 * Builds the private folders of a test and fills them with configuration, fake models and audio.
 * Costly fixtures are made in one folder shared by the whole program, under one lock. Models are
 * then copied from there into each environment, while WAV files are handed out by their shared
 * path. makeRecorder() joins the environment's microphone to either the scripted or the real
 * recogniser.
 */
#include "support/SessionEnvironment.h"

#include "storage/UserDirectory.h"
#include "support/FakeAPIKeyStore.h"
#include "support/FakeModels.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cmath>
#include <functional>

#include <stdexcept>

namespace lark::test {

namespace {

// Generated once per test program.
QTemporaryDir &sharedFixtures()
{
    // A function-local static is made on first use and removes its folder when the program ends
    // normally.
    static QTemporaryDir dir;
    return dir;
}

QMutex &fixtureLock()
{
    static QMutex lock;
    return lock;
}

QString cachedModel(const QString &key, const std::function<void(const QString &)> &make)
{
    // Held while `make` runs, so two threads cannot build the same model. The mutex is not
    // recursive, so `make` must not call anything that takes this lock again.
    QMutexLocker locker(&fixtureLock());
    const QString path = QDir(sharedFixtures().path()).filePath(QStringLiteral("models/") + key);
    // The path's existence alone marks a model as made; its contents are not checked.
    if (!QFileInfo::exists(path))
        make(path);
    return path;
}

} // namespace

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Hidden entries are included, and folders are listed too so that empty ones are recreated. A
    // folder is reached before its contents, so the target's parent exists when a file is copied.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(base.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            // QFile::copy does not overwrite, so a file already at the target ends here as well.
            // Installing a model twice under one name in the same environment therefore throws.
            throw std::runtime_error(("cannot copy " + path + " to " + target).toStdString());
        }
    }
}

SessionEnvironment::SessionEnvironment()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    // Created up front so that tests can write into them directly; userDirectory() is not among
    // them.
    for (const QString &dir : {configDirectory(), storageDirectory(), modelsDirectory(), fixturesDirectory()})
        QDir().mkpath(dir);
}

QString SessionEnvironment::configDirectory() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QString SessionEnvironment::storageDirectory() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString SessionEnvironment::modelsDirectory() const
{
    return m_dir.filePath(QStringLiteral("models"));
}

QString SessionEnvironment::userDirectory() const
{
    return UserDirectory::url(userName, storageDirectory());
}

QString SessionEnvironment::fixturesDirectory() const
{
    return m_dir.filePath(QStringLiteral("fixtures"));
}

AppConfig SessionEnvironment::config() const
{
    AppConfig config;
    config.setupCompleted = true;
    config.users = {userName};
    config.currentUser = userName;
    config.storageDirectory = storageDirectory();
    config.modelsDirectory = modelsDirectory();
    config.autoUpdate = false;
    return config;
}

ConfigStore SessionEnvironment::configStore() const
{
    // Each call builds a new store with its own key store object; what two stores share is the
    // folders on disk.
    return ConfigStore(configDirectory(), std::make_shared<FakeAPIKeyStore>(), storageDirectory());
}

void SessionEnvironment::writeConfig(const AppConfig &config) const
{
    ConfigStore store = configStore();
    store.save(config);
}

QString SessionEnvironment::installStreamingModel(const QString &name) const
{
    const QString made =
        cachedModel(QStringLiteral("zipformer2-ctc"), [](const QString &path) { makeFakeZipformer2Ctc(path); });
    const QString target = QDir(modelsDirectory()).filePath(name);
    copyTree(made, target);
    return target;
}

QString SessionEnvironment::installCtcModel(const QString &name, const QStringList &flags) const
{
    // The flags are part of the cache key, so each set gets its own model: "--tones" is kept under
    // "fire-red-ctc--tones".
    const QString made = cachedModel(QStringLiteral("fire-red-ctc") + flags.join(QString()),
                                     [&flags](const QString &path) { makeFakeFireRedCtc(path, flags); });
    const QString target = QDir(modelsDirectory()).filePath(name);
    copyTree(made, target);
    return target;
}

QString SessionEnvironment::speechWav(const QString &text, double seconds)
{
    QMutexLocker locker(&fixtureLock());
    static QHash<QString, QString> made;
    // Text and length together identify a clip: the same words at 1.5 and 2 seconds are two files.
    const QString key = text + QLatin1Char('|') + QString::number(seconds);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    const QString dir = QDir(sharedFixtures().path()).filePath(QStringLiteral("speech"));
    QDir().mkpath(dir);
    // The count of clips made so far numbers the file, starting at speech-0.wav. Entries are only
    // added, under the lock, so no number is used twice.
    const QString path = espeakWav(dir, QStringLiteral("speech-%1.wav").arg(made.size()), text, seconds);
    made.insert(key, path);
    return path;
}

QString SessionEnvironment::silence(double seconds)
{
    QMutexLocker locker(&fixtureLock());
    const QString dir = QDir(sharedFixtures().path()).filePath(QStringLiteral("silence"));
    QDir().mkpath(dir);
    // Named by its length in samples at 16 kHz, so half a second is silence-8000.wav. Lengths that
    // round to the same sample count share a file.
    const QString name = QStringLiteral("silence-%1.wav").arg(std::llround(seconds * 16000));
    const QString path = QDir(dir).filePath(name);
    if (!QFileInfo::exists(path))
        silenceWav(dir, name, seconds);
    return path;
}

std::unique_ptr<SpeechRecorder> SessionEnvironment::makeRecorder(bool realRecognizer)
{
    // The scripted recogniser's factory keeps a pointer to `recognition`, which is why this
    // environment has to outlive the recorder.
    std::unique_ptr<SpeechRecognizer> recognizer =
        realRecognizer ? std::make_unique<SpeechRecognizer>() : recognition.makeRecognizer();
    return std::make_unique<SpeechRecorder>(capture.backend(), std::move(recognizer));
}

} // namespace lark::test

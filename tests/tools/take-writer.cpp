// Records and saves takes one after another into a user folder, the way the
// practice sessions do (the folder begun hidden, the recording written and
// finished, the module's files, "meta.json" last, then listed), until it is
// killed: the test kills it at many instants and checks what the next start
// makes of the folders. Arguments: the user folder. Prints "done <folder>"
// once a take is listed.
#include "audio/AudioFileWriter.h"
#include "config/CharScore.h"
#include "storage/HistoryStore.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <cstdio>
#include <span>

using namespace lark;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const HistoryStore store(QString::fromLocal8Bit(argv[1]));
    // Long enough that the encoder reaches the disk while recording.
    constexpr double seconds = 8.0;
    const std::vector<float> sound = test::sine(440, 16000, seconds);
    const ModuleKind modules[] = {ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary};
    const QString transcript = QStringLiteral("今天天气很好\n我们去公园散步");
    for (int n = 0;; ++n) {
        const ModuleKind module = modules[n % 3];
        RecordEntry entry = store.beginTake(module, QDateTime::currentDateTimeUtc());
        {
            AudioFileWriter writer(entry.audioURL());
            const std::span<const float> all(sound);
            // Chunks of 100 ms, as the microphone delivers them, at about a
            // hundred times real time: most instants fall in the recording.
            for (std::size_t at = 0; at < all.size(); at += 1600) {
                writer.write(all.subspan(at, std::min<std::size_t>(1600, all.size() - at)));
                QThread::usleep(1000);
            }
            writer.close();
        }
        entry.meta.durationSeconds = seconds;
        if (module != ModuleKind::diary)
            entry.meta.source = NewsSource(QStringLiteral("周末"), QStringLiteral("https://news.example/weekend"),
                                           QStringLiteral("今天天气很好，我们去公园散步。"));
        if (module == ModuleKind::readAloud)
            store.save(CharScore::listToJson({}), QStringLiteral("scores.json"), entry);
        if (module == ModuleKind::diary)
            store.saveText(QStringLiteral("例会"), QStringLiteral("work.txt"), entry);
        store.saveText(transcript, QStringLiteral("transcript.txt"), entry);
        store.save(entry.meta, entry.directory);
        store.finishTake(entry);
        std::printf("done %s\n", entry.directory.toLocal8Bit().constData());
        std::fflush(stdout);
    }
}

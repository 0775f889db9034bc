// Changes and reads one user's history the way the application does, until
// it is killed: the test kills it (SIGKILL) at many instants, some while the
// history's index is being rewritten, and checks what the next read makes of
// the folders and of the index left behind.
//   history-index-child USER_FOLDER SEED
// Each turn makes a few changes (new records, a record's "meta.json" saved
// again with other values, takes begun and finished, records removed), then
// reads the whole history, which brings the index up to date. It prints
// "b N" before the N-th read and "e N COUNT" after it, COUNT being the
// records it listed. Exit status 2 on bad arguments; it never ends on its
// own otherwise.
#include "storage/HistoryStore.h"
#include "util/LarkError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <cstdio>
#include <random>

using namespace lark;

namespace {

// The days the changes spread over: the same span the test fills.
const QDateTime kFirstDay = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
constexpr int kDays = 120;

class Changer {
public:
    Changer(const QString &user, unsigned seed) : m_store(user, QTimeZone::utc()), m_random(seed) {}

    void turn()
    {
        for (int i = 0; i < 3; ++i) {
            try {
                change();
            } catch (const LarkError &e) {
                std::fprintf(stderr, "change failed: %s\n", qPrintable(e.message()));
            }
        }
    }

    // The whole history, as the history screen reads it.
    qsizetype readAll()
    {
        const QMap<QString, QList<RecordEntry>> all =
            m_store.records(kFirstDay.addYears(-1), kFirstDay.addDays(kDays).addYears(1));
        m_listed.clear();
        for (const QList<RecordEntry> &day : all)
            m_listed += day;
        return m_listed.size();
    }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QDateTime someInstant() { return kFirstDay.addDays(below(kDays)).addSecs(below(86400)); }
    ModuleKind someModule()
    {
        const QList<ModuleKind> &all = moduleKind::allCases();
        return all[below(int(all.size()))];
    }
    // Values a finished attempt gets when it is graded.
    void grade(RecordMeta &meta)
    {
        meta.durationSeconds = 1 + below(600) / 10.0;
        meta.totalScore = below(1001) / 10.0;
        meta.subScores.insert(QStringLiteral("流利度"), below(101));
        if (below(2) == 0)
            meta.source =
                NewsSource(QStringLiteral("新闻%1").arg(below(1000)), QStringLiteral("https://news.example/a"),
                           QStringLiteral("今天天气很好，我们去公园散步。"));
        meta.llmModel = QStringLiteral("model-%1").arg(below(10));
    }

    void change()
    {
        switch (below(8)) {
        case 0:
        case 1: { // a new attempt, saved again once graded
            RecordEntry e = m_store.create(someModule(), someInstant());
            if (below(2) == 0) {
                grade(e.meta);
                m_store.save(e.meta, e.directory);
            }
            m_listed.append(std::move(e));
            break;
        }
        case 2: { // an attempt graded again, or only its score corrected
            if (m_listed.isEmpty())
                break;
            RecordEntry &e = m_listed[below(int(m_listed.size()))];
            if (below(2) == 0)
                grade(e.meta);
            else // two digits for two: a file of the same size as before
                e.meta.totalScore = 10 + below(90);
            m_store.save(e.meta, e.directory);
            break;
        }
        case 3:
        case 4: // a take begun; some are never finished
            m_takes.append(m_store.beginTake(someModule(), someInstant()));
            break;
        case 5:
        case 6: { // a take saved and listed
            if (m_takes.isEmpty())
                break;
            RecordEntry e = m_takes.takeAt(below(int(m_takes.size())));
            grade(e.meta);
            m_store.save(e.meta, e.directory);
            m_store.finishTake(e);
            m_listed.append(std::move(e));
            break;
        }
        case 7: { // an attempt deleted from the history
            if (m_listed.isEmpty())
                break;
            const RecordEntry e = m_listed.takeAt(below(int(m_listed.size())));
            m_store.remove(e);
            break;
        }
        }
        // Takes left begun pile up no further than a crashed session leaves.
        if (m_takes.size() > 8)
            m_takes.removeFirst();
    }

    const HistoryStore m_store;
    std::mt19937 m_random;
    QList<RecordEntry> m_listed;
    QList<RecordEntry> m_takes;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    bool ok = false;
    const unsigned seed = QByteArray(argv[2]).toUInt(&ok);
    if (!ok)
        return 2;
    Changer changer(QString::fromLocal8Bit(argv[1]), seed);
    for (long n = 1;; ++n) {
        changer.turn();
        std::printf("b %ld\n", n);
        std::fflush(stdout);
        const qsizetype count = changer.readAll();
        std::printf("e %ld %lld\n", n, static_cast<long long>(count));
        std::fflush(stdout);
    }
}

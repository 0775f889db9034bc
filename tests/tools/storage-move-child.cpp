// Runs one change of the data root the way the application does, so that a
// test can kill it (SIGKILL) at any instant and check what the next start
// makes of it.
//   storage-move-child move CONFIG_DIR FROM TO [copy]
//     writes the plan, moves the data (with "copy": copies even on one file
//     system), stores TO as the data root and removes the plan, printing
//     "p DONE TOTAL" after every entry and "done" at the end.
//   storage-move-child adopt CONFIG_DIR ROOT USER
//     the first user's take-over of the data kept directly in ROOT: moves
//     it into ROOT/users/USER, lists the user and removes the plan.
//   storage-move-child recover CONFIG_DIR
//     the start-up's recovery, printing "p DONE TOTAL" after every entry and
//     "recovered" at the end.
// Exit status 0 when the step ended as asked, 1 on a failure, 2 on bad
// arguments.
#include "storage/ConfigStore.h"
#include "storage/StorageMove.h"
#include "support/FakeAPIKeyStore.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {

lark::StorageMigrator::Control printingControl(bool alwaysCopy)
{
    lark::StorageMigrator::Control control;
    control.alwaysCopy = alwaysCopy;
    control.progress = [](int done, int total) {
        std::printf("p %d %d\n", done, total);
        std::fflush(stdout);
    };
    return control;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString configDirectory = QString::fromLocal8Bit(argv[2]);
    lark::ConfigStore store(configDirectory, std::make_shared<lark::test::FakeAPIKeyStore>());
    lark::AppConfig config = store.load();

    if (std::strcmp(argv[1], "recover") == 0) {
        lark::StorageMigrator::Control control = printingControl(argc > 3 && std::strcmp(argv[3], "copy") == 0);
        const lark::StorageMoveRecovery::Outcome outcome = lark::StorageMoveRecovery::run(store, config, control);
        std::printf("recovered %d %d %d\n", int(outcome.found), int(outcome.completed), outcome.result.moved);
        std::fflush(stdout);
        return outcome.found && !outcome.completed ? 1 : 0;
    }
    if (std::strcmp(argv[1], "adopt") == 0 && argc >= 5) {
        const QString root = QString::fromLocal8Bit(argv[3]);
        const QString user = QString::fromLocal8Bit(argv[4]);
        const lark::StorageMovePlan plan{root, root + QStringLiteral("/users/") + user, std::nullopt, user};
        lark::StorageMoveJournal journal(configDirectory);
        const lark::StorageMove::Outcome outcome = lark::StorageMove::run(journal, plan, printingControl(false));
        if (outcome.error || outcome.stopped)
            return 1;
        // As adding the user does: listed and current, then the plan goes.
        config.users.append(user);
        config.currentUser = user;
        store.save(config);
        journal.finish();
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "move") != 0 || argc < 5)
        return 2;
    const lark::StorageMovePlan plan{QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                     QString::fromLocal8Bit(argv[4])};
    lark::StorageMoveJournal journal(configDirectory);
    const lark::StorageMove::Outcome outcome =
        lark::StorageMove::run(journal, plan, printingControl(argc > 5 && std::strcmp(argv[5], "copy") == 0));
    if (outcome.error || outcome.stopped) {
        std::fprintf(stderr, "move failed: %s\n", qPrintable(outcome.error.value_or(QStringLiteral("stopped"))));
        return 1;
    }
    // As the settings page does: the choice is stored, then the plan goes.
    config.storageDirectory = plan.custom;
    store.save(config);
    journal.finish();
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

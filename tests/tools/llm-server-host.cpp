// Starts a local model server for one model and then dies abruptly, the way
// a crashing application would: the test checks that the child goes with it.
// Arguments: the application folder, the model file name, the folder of the
// fake llama-server. Prints the child's process id on a line of its own.
#include "llm/LocalLLMServer.h"
#include "support/CoroTest.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    auto *server = new lark::LocalLLMServer(QString::fromLocal8Bit(argv[1]));
    server->setServerSearchFolders({QString::fromLocal8Bit(argv[3])});
    lark::test::runTask(server->acquire(QString::fromLocal8Bit(argv[2]), false, nullptr));
    std::printf("%d\n", int(lark::LocalLLMServer::runningPID()));
    std::fflush(stdout);
    std::abort();
}

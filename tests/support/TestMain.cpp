// The main of every core test program: a Qt event loop for coroutines and
// queued signals, and GoogleTest, in a temporary home folder and with the
// thread pools of a two-processor machine whatever machine runs the tests.
#include "support/SmallMachine.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    // The test programs do not sit beside the model-check helper the way the
    // application does; point at the one this build made, unless told otherwise.
    if (!qEnvironmentVariableIsSet("LARK_ASR_PROBE"))
        qputenv("LARK_ASR_PROBE", VOXLARK_ASR_PROBE);
    const lark::test::TemporaryHome home;
    QCoreApplication app(argc, argv);
    lark::test::useSmallMachinePools();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

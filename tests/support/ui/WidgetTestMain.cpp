// The main of every widget and screen test program: a QApplication (widgets need one, the core
// tests' main makes only a QCoreApplication) with a fixed look, so that sizes
// and colours do not depend on the machine: the Fusion style, the CJK font at
// pixel sizes, no scaling and the fixed light palette; a temporary home folder
// and the thread pools of a two-processor machine.
#include "support/SmallMachine.h"
#include "support/TestHome.h"
#include "support/ui/WidgetTestSupport.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("LARK_ASR_PROBE"))
        qputenv("LARK_ASR_PROBE", VOXLARK_ASR_PROBE);
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const lark::test::TemporaryHome home;
    QApplication app(argc, argv);
    lark::test::applyFixedLook();
    lark::test::useSmallMachinePools();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

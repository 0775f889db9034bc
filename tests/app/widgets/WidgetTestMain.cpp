// The main of the widget tests: a QApplication (widgets need one) with the
// Fusion style, a fixed light palette and the CJK font, so texts and sizes
// are the same on every machine.
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("LARK_ASR_PROBE"))
        qputenv("LARK_ASR_PROBE", VOXLARK_ASR_PROBE);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(15);
    QApplication::setFont(font);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

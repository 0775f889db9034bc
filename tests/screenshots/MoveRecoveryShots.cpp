// The window a start shows while it finishes a move of the data the last run
// left unfinished: under way, and after the learner asked to quit.
#include "Shots.h"
#include "shell/MoveRecoveryWindow.h"

using namespace lark;

VOXLARK_SHOT("move-recovery", QSize(480, 0))
{
    auto *w = new MoveRecoveryWindow(QStringLiteral("/media/小林/移动硬盘/禾声数据"));
    w->setProgress(4210, 10000);
    return w;
}

VOXLARK_SHOT("move-recovery-counting", QSize(480, 0))
{
    return new MoveRecoveryWindow(QStringLiteral("/home/xiaolin/Documents/voxlark"));
}

VOXLARK_SHOT("move-recovery-quit", QSize(480, 0))
{
    auto *w = new MoveRecoveryWindow(QStringLiteral("/media/小林/移动硬盘/禾声数据"));
    w->setProgress(4210, 10000);
    w->setQuit(MoveRecoveryWindow::Quit::afterMove);
    return w;
}

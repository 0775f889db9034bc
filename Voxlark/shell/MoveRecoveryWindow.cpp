/*
 * Shows how far an unfinished data move is and passes on requests to quit; it neither moves data
 * nor ends the application itself. The constructor builds the labels and the bar once, and
 * afterwards setProgress() and setQuit() store what they are given and update the widgets. Both
 * end in refreshQuit(), because the sentence about quitting depends on the count as well as on the
 * quit state. Closing the window and Ctrl+Q come out as the same signal, quitRequested().
 */
#include "shell/MoveRecoveryWindow.h"

#include "widgets/Theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lark {

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Folder names come from outside: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

void dim(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::color(Tone::secondary));
    label->setPalette(palette);
}

} // namespace

MoveRecoveryWindow::MoveRecoveryWindow(const QString &target, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("moveRecoveryWindow"));
    setWindowTitle(QStringLiteral("禾声"));
    // Keeps this window out of Qt's count of windows whose closing ends the application, so its
    // going away before another window shows does not quit the event loop.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);

    auto *title = plainLabel(heading, larkTitle2Bold(), this);
    title->setObjectName(QStringLiteral("moveRecoveryHeading"));
    layout->addWidget(title);

    auto *body = plainLabel(QStringLiteral("上次关闭禾声时，历史记录和题库正在迁移到“%1”，还没有迁移完。"
                                           "现在先把它完成，完成后会打开主窗口。")
                                .arg(target),
                            larkBody(), this);
    body->setObjectName(QStringLiteral("moveRecoveryText"));
    layout->addWidget(body);
    layout->addSpacing(6);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("moveRecoveryProgress"));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0);
    layout->addWidget(m_bar);

    m_count = plainLabel(QString(), larkMeta(), this);
    m_count->setObjectName(QStringLiteral("moveRecoveryCount"));
    dim(m_count);
    layout->addWidget(m_count);

    m_quit = plainLabel(QString(), larkMeta(), this);
    m_quit->setObjectName(QStringLiteral("moveRecoveryQuit"));
    m_quit->hide();
    layout->addWidget(m_quit);
    layout->addStretch(1);

    // Ctrl+Q, as "退出 禾声" in the main window.
    auto *quit = new QAction(QStringLiteral("退出 禾声"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(quit);
    connect(quit, &QAction::triggered, this, &MoveRecoveryWindow::quitRequested);

    // Comes after every widget exists, since it writes to the bar and the labels, and before
    // sizeHint() is read below, so that the height allows for the counting text.
    setProgress(0, 0);
    setFixedWidth(480);
    setMinimumHeight(sizeHint().height());
}

void MoveRecoveryWindow::setProgress(int done, int total)
{
    m_done = done;
    m_total = total;
    if (total <= 0) {
        m_bar->setRange(0, 0);
        m_count->setText(QStringLiteral("正在清点要迁移的记录…"));
    } else {
        // The range goes first so that the value is held against the new total: setProgress(3, 10)
        // leaves the counting state for a bar of 0 to 10 standing at 3.
        m_bar->setRange(0, total);
        m_bar->setValue(done);
        m_count->setText(QStringLiteral("正在迁移… %1 / %2").arg(done).arg(total));
    }
    refreshQuit();
}

void MoveRecoveryWindow::setQuit(Quit quit)
{
    m_quitState = quit;
    refreshQuit();
}

void MoveRecoveryWindow::refreshQuit()
{
    // Empty until a total is known, so the sentences below read whole without figures; with 3 of
    // 10 entries done they carry "（3 / 10）".
    const QString count = m_total > 0 ? QStringLiteral("（%1 / %2）").arg(m_done).arg(m_total) : QString();
    switch (m_quitState) {
    case Quit::notAsked: m_quit->hide(); return;
    case Quit::afterMove:
        m_quit->setText(
            QStringLiteral("正在迁移历史记录和题库%1，完成后自动退出。再退出一次会中止迁移，下次启动时继续完成。")
                .arg(count));
        break;
    case Quit::stopping:
        m_quit->setText(QStringLiteral("正在中止迁移%1，马上退出；下次启动时会先完成迁移。").arg(count));
        break;
    }
    m_quit->show();
}

void MoveRecoveryWindow::closeEvent(QCloseEvent *event)
{
    // The window goes with the move: closing it asks to quit, and the
    // application decides when.
    event->ignore();
    emit quitRequested();
}

} // namespace lark

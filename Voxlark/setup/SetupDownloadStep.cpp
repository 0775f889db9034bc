/*
 * Draws the progress of the setup download and passes button presses on as signals. The
 * constructor builds an empty item column and all four buttons; showItems then fills the column
 * and decides which buttons are visible, so it has to run before the step is seen. Each call
 * brings the whole list, and the icon, the headline and the buttons are worked out from it afresh.
 * Only the rows carry over from one call to the next.
 */
#include "setup/SetupDownloadStep.h"

#include "setup/SetupItemRow.h"
#include "setup/SetupParts.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lark {

SetupDownloadStep::SetupDownloadStep(QWidget *parent) : QWidget(parent)
{
    using namespace SetupParts;
    setObjectName(QStringLiteral("setupDownload"));
    auto *content = new QWidget;
    auto *column = centredColumn(content, 18);
    column->addStretch(1);
    m_statusIcon = new QLabel;
    m_statusIcon->setObjectName(QStringLiteral("statusIcon"));
    m_statusIcon->setFixedSize(48, 48);
    column->addWidget(m_statusIcon, 0, Qt::AlignHCenter);
    m_statusLine = textLabel(QString(), larkTitle2());
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    column->addWidget(m_statusLine, 0, Qt::AlignHCenter);

    auto *items = new QWidget;
    items->setObjectName(QStringLiteral("setupItems"));
    items->setFixedWidth(460);
    m_itemColumn = new QVBoxLayout(items);
    m_itemColumn->setContentsMargins(0, 0, 0, 0);
    m_itemColumn->setSpacing(14);
    column->addWidget(items, 0, Qt::AlignHCenter);

    column->addWidget(new InkLabel(QStringLiteral("模型较大，请保持网络畅通。下载可能需要几分钟。"), larkMeta(),
                                   Ink{Tone::secondary}),
                      0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_retry = prominentButton(QStringLiteral("重试"), QStringLiteral("retry"));
    connect(m_retry, &QPushButton::clicked, this, &SetupDownloadStep::retry);
    m_skipAfterFailure = new QPushButton(QStringLiteral("跳过，稍后在设置里下载"));
    m_skipAfterFailure->setObjectName(QStringLiteral("skipAfterFailure"));
    connect(m_skipAfterFailure, &QPushButton::clicked, this, &SetupDownloadStep::skip);
    m_back = new QPushButton(QStringLiteral("返回"));
    m_back->setObjectName(QStringLiteral("backAfterFailure"));
    connect(m_back, &QPushButton::clicked, this, &SetupDownloadStep::back);
    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("cancelDownload"));
    connect(m_cancel, &QPushButton::clicked, this, &SetupDownloadStep::cancel);
    buttons->addStretch(1);
    // Each button gets 24 pixels beyond its own hint, so a hint of 60 gives a minimum width of 84.
    for (QPushButton *b : {m_retry, m_skipAfterFailure, m_back, m_cancel}) {
        b->setMinimumWidth(b->sizeHint().width() + 24);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // Comes last because the content's layout should be complete before it goes into a scroll
    // area.
    fillScrolling(this, content);
}

void SetupDownloadStep::showItems(const QList<SetupRunner::Item> &items, bool allDone)
{
    using namespace SetupParts;
    // Rows are reused only when both lists have the same length and the same id at each position,
    // so a reordered list is rebuilt too. Comparing the lengths first keeps at(i) in range.
    bool sameIds = items.size() == m_itemRows.size();
    for (int i = 0; sameIds && i < items.size(); ++i)
        sameIds = m_itemRows.at(i)->item().id == items.at(i).id;
    if (!sameIds) {
        // Deleting a widget also takes it out of its layout, so only the pointers are left to
        // clear.
        qDeleteAll(m_itemRows);
        m_itemRows.clear();
        for (const SetupRunner::Item &item : items) {
            // The row fills itself from the item in its constructor and needs no show call in this
            // round.
            auto *row = new SetupItemRow(item);
            m_itemColumn->addWidget(row);
            m_itemRows.append(row);
        }
    } else {
        for (int i = 0; i < items.size(); ++i)
            m_itemRows.at(i)->show(items.at(i));
    }

    // One failed item is enough, even while others are still pending or running.
    const bool failed = std::any_of(items.cbegin(), items.cend(), [](const SetupRunner::Item &item) {
        return item.state.kind == SetupRunner::State::Kind::failed;
    });
    m_statusIcon->setPixmap(
        failed
            ? Icons::pixmap(QStringLiteral("exclamationmark.triangle"), 48, ScorePalette::record(), devicePixelRatioF())
            : Icons::pixmap(QStringLiteral("arrow.down.circle"), 48, ScorePalette::accent(), devicePixelRatioF()));
    m_statusLine->setText(allDone  ? QStringLiteral("准备好了")
                          : failed ? QStringLiteral("下载没有完成")
                                   : QStringLiteral("正在准备模型…"));
    // Three cases: all done hides the four buttons; a failure shows retry, skip and back;
    // otherwise only cancel is shown. If `allDone` comes with a failed item, `allDone` wins here
    // and in the headline.
    const bool showFailure = failed && !allDone;
    m_retry->setVisible(showFailure);
    m_skipAfterFailure->setVisible(showFailure);
    m_back->setVisible(showFailure);
    m_cancel->setVisible(!allDone && !failed);
}

} // namespace lark

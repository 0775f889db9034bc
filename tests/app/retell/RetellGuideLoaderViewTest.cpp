// The guide area's failure texts on the retell page, against a real session
// and the fake chat server: after a first guide fails its retries and after
// a regeneration fails, every text is laid out as tall as its lines need at
// the width it gets, no line runs past its label's edge, and nothing is cut,
// from the main window's smallest page to a large one.
#include "app/sessions/RetellFixture.h"

#include "retell/RetellControlBar.h"
#include "retell/RetellGuideLoaderView.h"
#include "retell/RetellView.h"
#include "support/ui/ClippedText.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/InkLabel.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

using namespace lark;
using namespace lark::test;

namespace {

// A server's failure as it comes back: a sentence and a request id with no
// place to break.
const QByteArray kFailure = "The upstream model is overloaded right now; please wait a moment and try again. "
                            "request_id=0f3c9a7be21d44c8a1f0e6d2b7c35a9e";

// The page sizes the area is checked at: the page in the main window at its
// smallest (the sidebar takes the rest), at its default, and a large one.
const QList<QSize> kPageSizes{QSize(660, 540), QSize(900, 600), QSize(1000, 800), QSize(1400, 900)};

class RetellGuideLoaderViewTest : public RetellFixture {
protected:
    ~RetellGuideLoaderViewTest() override
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    RetellView &page(std::shared_ptr<RetellSession> session)
    {
        view = std::make_unique<RetellView>(h.app(), std::move(session));
        view->resize(kPageSizes.first());
        view->show();
        return *view;
    }
    RetellGuideLoaderView *area() const
    {
        for (RetellGuideLoaderView *a : view->findChildren<RetellGuideLoaderView *>())
            if (a->isVisibleTo(view.get()))
                return a;
        return nullptr;
    }
    // Fails every attempt of one generation (the first and its two retries).
    void failNextGeneration()
    {
        for (int i = 0; i < 3; ++i)
            server.enqueue(FakeChatServer::Reply::plain(500, kFailure));
    }
    // Checks every shown label of the area at each page size: its height is
    // at least what its text needs at its width, no line is wider than the
    // label, and the clipped-text check finds nothing.
    void expectWholeAtEverySize(const QStringList &expected)
    {
        for (const QSize &size : kPageSizes) {
            SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
            view->resize(size);
            deliverPostedEvents();
            RetellGuideLoaderView *shown = area();
            ASSERT_NE(shown, nullptr);
            QStringList seen;
            for (const QLabel *label : shown->findChildren<QLabel *>()) {
                if (!label->isVisibleTo(view.get()) || label->text().isEmpty() || !label->wordWrap())
                    continue;
                const auto *ink = qobject_cast<const InkLabel *>(label);
                const QString text = ink ? ink->fullText() : label->text();
                seen << text;
                SCOPED_TRACE(text.toStdString());
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                // Wide enough to be read: not squeezed to a few characters.
                EXPECT_GE(label->width(), std::min(200, QFontMetrics(label->font()).horizontalAdvance(text)));
                const WidestLine widest = widestLine(label);
                EXPECT_LE(widest.line, widest.room);
                EXPECT_TRUE(shown->rect().contains(QRect(label->mapTo(shown, QPoint(0, 0)), label->size())));
            }
            for (const QString &text : expected)
                EXPECT_TRUE(seen.contains(text)) << text.toStdString() << " not in " << seen.join(u'|').toStdString();
            EXPECT_EQ(clippedText(shown), QStringList());
        }
    }

    std::unique_ptr<RetellView> view;
};

} // namespace

TEST_F(RetellGuideLoaderViewTest, AFirstGuideThatFailedReadsWholeAtEverySize)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    failNextGeneration();
    v.modePicker()->button(3)->click();
    ASSERT_TRUE(waitUntil([&] { return session->guideLoader().guideFailed(); }));
    deliverPostedEvents();
    ASSERT_NE(area(), nullptr);
    ASSERT_EQ(area()->state(), RetellGuideLoaderView::State::notice);
    const std::optional<QString> error = session->guideLoader().guideError();
    ASSERT_TRUE(error.has_value());
    ASSERT_TRUE(error->contains(QString::fromLatin1(kFailure.right(40)))) << error->toStdString();
    expectWholeAtEverySize({QStringLiteral("思路整理生成失败（已自动重试 2 次）"), *error,
                            QStringLiteral("可以再试一次；如果总是失败，建议到 设置 → LLM 档案 "
                                           "换一个更强的模型（这个任务要求逐字摘录原文，小模型容易改写或漏字）。"
                                           "也可以先不看思路整理，直接复述。")});
}

TEST_F(RetellGuideLoaderViewTest, AFailedRegenerationSaysSoUnderTheGuideAcrossTheBar)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    server.enqueue(plainReply(jsonText(guideObject())));
    v.modePicker()->button(3)->click();
    ASSERT_TRUE(waitUntil(
        [&] { return session->guideLoader().guide().has_value() && !session->guideLoader().guideLoading(); }));
    failNextGeneration();
    v.controls()->button(QStringLiteral("retellReadyRegenerateGuide"))->click();
    ASSERT_TRUE(waitUntil([&] { return session->guideLoader().guideFailed(); }));
    deliverPostedEvents();
    ASSERT_EQ(area()->state(), RetellGuideLoaderView::State::guide);
    const QString text =
        QStringLiteral("重新分析失败，已保留原来的内容：") + session->guideLoader().guideError().value_or(QString());

    for (const QSize &size : kPageSizes) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
        view->resize(size);
        deliverPostedEvents();
        auto *bar = area()->findChild<QWidget *>(QStringLiteral("retellGuideRegenerateBar"));
        auto *label = area()->findChild<InkLabel *>(QStringLiteral("retellGuideRegenerateError"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->fullText(), text);
        // The bar is as wide as the panel above it (up to 760 px), and the
        // text has all of it: at most two lines, a longer text cut with "…".
        const int panelWidth = std::min(760, area()->width() - 48);
        const int line = QFontMetrics(label->font()).lineSpacing();
        EXPECT_GE(bar->width(), panelWidth - 2);
        EXPECT_GE(label->width(), bar->width() - 1);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_LE(label->heightForWidth(label->width()), 2 * line + 2);
        EXPECT_TRUE(withoutBreaks(label->text()).startsWith(QStringLiteral("重新分析失败，已保留原来的内容：")));
        if (label->isElided()) {
            EXPECT_TRUE(label->text().endsWith(QStringLiteral("…")));
        }
        const WidestLine widest = widestLine(label);
        EXPECT_LE(widest.line, widest.room);
        EXPECT_EQ(clippedText(area()), QStringList());
    }

    // A short failure shows whole on one line at the bar's trailing edge.
    for (int i = 0; i < 3; ++i)
        server.enqueue(FakeChatServer::Reply::plain(500, "busy"));
    v.controls()->button(QStringLiteral("retellReadyRegenerateGuide"))->click();
    ASSERT_TRUE(waitUntil([&] { return session->guideLoader().guideLoading(); }));
    ASSERT_TRUE(
        waitUntil([&] { return session->guideLoader().guideFailed() && !session->guideLoader().guideLoading(); }));
    deliverPostedEvents();
    auto *label = area()->findChild<InkLabel *>(QStringLiteral("retellGuideRegenerateError"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isElided());
    EXPECT_EQ(clippedText(area()), QStringList());
}

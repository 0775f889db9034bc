/*
 * Builds a read-aloud page around one `SessionHarness`, so a test body only picks a passage and
 * presses buttons. A test calls `makeView`, which sets `app`, `session` and `view`, and then
 * selects a passage or opens a saved attempt through `session`. `click` and `waitPhase` need those
 * pointers, so `makeView` has to come first. The capture and recogniser are loaded in the
 * constructor with matching speech, and the destructor takes the page apart before the harness
 * goes.
 */
#pragma once
// The read-aloud page over a real session: the application state on private
// folders with the fake streaming model, a microphone that plays spoken
// fixtures and a scripted recogniser (SessionHarness), and helpers that make
// passages, saved attempts and banks.
#include "content/BankStore.h"
#include "content/PassageCandidate.h"
#include "readaloud/ReadAloudView.h"
#include "sessions/ReadAloudSession.h"
#include "storage/HistoryStore.h"
#include "support/EventWait.h"
#include "support/SessionHarness.h"
#include "widgets/Motion.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace lark::test {

// The recogniser script in the constructor speaks these two clauses without their punctuation;
// change both together.
inline const QString kPassage = QStringLiteral("今天天气很好，我们去公园散步。");

// An empty `link` gives a passage keyed by its text, "text:" plus the passage, instead of by its
// link.
inline PassageCandidate newsPassage(const QString &title = QStringLiteral("周末"),
                                    const QString &link = QStringLiteral("https://news.example/weekend"),
                                    const QString &text = kPassage)
{
    return PassageCandidate(NewsItem{title, link, std::nullopt, text, QStringLiteral("示例新闻")}, text);
}

inline BankCollection poemBank()
{
    BankCollection bank;
    bank.id = QStringLiteral("poems");
    bank.name = QStringLiteral("古诗");
    bank.importedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    bank.hasFixedID = true;
    // The order matters: "b" is the passage after "a". Only "a" has audio, pinyin and centring, so
    // moving on shows them disappear.
    bank.items = {
        BankItem(QStringLiteral("a"), QStringLiteral("静夜思"), QStringLiteral("床前明月光。"), std::nullopt,
                 QStringLiteral("https://audio.example/a.mp3"), QStringLiteral("chuáng qián míng yuè guāng"),
                 TextAlign::center),
        BankItem(QStringLiteral("b"), QStringLiteral("春晓"), QStringLiteral("春眠不觉晓，处处闻啼鸟。")),
    };
    return bank;
}

class ReadAloudPageTest : public ::testing::Test {
protected:
    ReadAloudPageTest()
    {
        Motion::setReduced(true);
        // Five seconds clears the three-second minimum below which a take is not kept.
        h.capture.load(SessionEnvironment::speechWav(kPassage, 5.0));
        h.recognition.setScript(
            RecognitionScript::reading({QStringLiteral("今天天气很好"), QStringLiteral("我们去公园散步")}));
    }
    ~ReadAloudPageTest() override
    {
        // The view goes before its session, and pending `deleteLater` calls run while the harness
        // still exists.
        view.reset();
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ReadAloudView &makeView(std::optional<AppConfig> config = std::nullopt)
    {
        // `config` counts only on the first call; later calls keep the existing application and
        // session and replace just the view, ending earlier references to it.
        if (!app)
            app = &h.makeApp(std::move(config));
        if (!session)
            session = ReadAloudSession::create(*app, h.players.factory());
        view = std::make_unique<ReadAloudView>(*app, session);
        view->resize(900, 700);
        return *view;
    }

    // A saved read-aloud attempt on `source` with these scores.
    RecordEntry savedAttempt(const NewsSource &source, const QList<CharScore> &scores, double total = 80)
    {
        const HistoryStore store(h.userDirectory());
        RecordEntry entry = store.create(ModuleKind::readAloud, QDateTime::currentDateTimeUtc());
        entry.meta.source = source;
        entry.meta.durationSeconds = 6;
        entry.meta.totalScore = total;
        entry.meta.subScores = {{QStringLiteral("完整度"), 80}, {QStringLiteral("准确度"), 70}};
        store.save(entry.meta, entry.directory);
        store.save(CharScore::listToJson(scores), QStringLiteral("scores.json"), entry);
        return entry;
    }

    // Runs a take through the page's own buttons up to the given phase.
    void click(const QString &objectName)
    {
        // A failed ASSERT leaves only this helper, not the calling test. `isVisibleTo` also works
        // when the page was not shown.
        auto *button = view->findChild<QAbstractButton *>(objectName);
        ASSERT_NE(button, nullptr) << objectName.toStdString();
        ASSERT_TRUE(button->isVisibleTo(view.get())) << objectName.toStdString();
        button->click();
    }
    bool waitPhase(ReadAloudSession::Phase phase)
    {
        return waitUntil([&] { return session->phase() == phase; });
    }

    // Declared first, so destroyed last; `app` is borrowed from it.
    SessionHarness h;
    AppState *app = nullptr;
    std::shared_ptr<ReadAloudSession> session;
    std::unique_ptr<ReadAloudView> view;
};

} // namespace lark::test

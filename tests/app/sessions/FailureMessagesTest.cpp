// The lines the practice sessions show after a failed step: the error's own
// text, whatever its last character, and the note that follows it read as
// two sentences with one full stop between them.
#include "llm/LLMError.h"
#include "sessions/DiaryTake.h"
#include "sessions/ReadAloudTake.h"
#include "sessions/RetellTake.h"
#include "sessions/TakeLifecycle.h"
#include "util/LarkError.h"
#include "util/NetworkError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lark;

// Pairs every error description in a list with every message builder of the three practice kinds
// and checks the place where the two sentences meet. The descriptions come from the error types
// themselves, so a change in their wording is tested here too. Two complete messages are compared
// at the end, which pins the exact text the loops only check by its parts.
TEST(FailureMessages, EveryErrorTextIsFollowedByItsNoteWithOneFullStop)
{
    QStringList descriptions;
    // Relies on the kinds being numbered without gaps from 0, with "other" as the last. A kind
    // added after it would not be covered.
    for (int k = 0; k <= int(NetworkError::Kind::other); ++k)
        descriptions << NetworkError(NetworkError::Kind(k)).message();
    // The texts passed in end differently: a Chinese full stop, a Latin one, and the closing brace
    // of a raw JSON body.
    descriptions << LLMError::replyTooLarge(4 * 1024 * 1024).message()
                 << LLMError::replyTooSlow(std::chrono::minutes(14)).message()
                 << LLMError::http(500, QStringLiteral("服务器内部错误。")).message()
                 << LLMError::http(429, QStringLiteral("Rate limit exceeded.")).message()
                 << LLMError::http(401, QStringLiteral("{\"error\":\"bad key\"}")).message()
                 << LLMError::badResponse().message() << FileError(QStringLiteral("磁盘已满。")).message();

    // std::function gives the plain functions and the lambdas one signature, so grading and saving
    // messages can go through the same loop. The lambdas add the note that the save message takes
    // as its second argument.
    const struct {
        const char *name;
        std::function<QString(const QString &)> build;
        QString note; // the sentence after the description, its full stop dropped
    } builders[] = {
        {"diary grading", DiaryTake::scoreFailedMessage, DiaryTake::scoreFailedSuffix.sliced(1)},
        {"retell grading", RetellTake::scoreFailedMessage, RetellTake::scoreFailedSuffix.sliced(1)},
        {"diary save", [](const QString &d) { return TakeLifecycle::saveFailedMessage(d, DiaryTake::unsavedNote); },
         DiaryTake::unsavedNote.sliced(1)},
        {"retell save", [](const QString &d) { return TakeLifecycle::saveFailedMessage(d, RetellTake::unsavedNote); },
         RetellTake::unsavedNote.sliced(1)},
        {"read-aloud save",
         [](const QString &d) { return TakeLifecycle::saveFailedMessage(d, ReadAloudTake::unsavedNote); },
         ReadAloudTake::unsavedNote.sliced(1)},
    };
    for (const auto &b : builders) {
        for (const QString &description : descriptions) {
            SCOPED_TRACE(std::string(b.name) + ": " + description.toStdString());
            const QString message = b.build(description);
            EXPECT_FALSE(message.contains(QStringLiteral("。。"))) << message.toStdString();
            // A mark the description brought along must not be followed by another stop, whichever
            // script it comes from.
            EXPECT_FALSE(message.contains(QStringLiteral(".。")) || message.contains(QStringLiteral("？。")))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(b.note)) << message.toStdString();
            // The last character is left out of the search because it may be a stop that the
            // builder replaces: for a text ending in "已满。" only the part up to "已满" has to
            // survive.
            EXPECT_TRUE(message.contains(description.chopped(1)));
            // Exactly one full stop between the two sentences.
            const QString head = message.chopped(b.note.size());
            // With the note cut off, the rest must close its sentence. An exclamation or question
            // mark from the error text counts as the stop.
            EXPECT_TRUE(head.endsWith(u'。') || head.endsWith(u'.') || head.endsWith(u'！') || head.endsWith(u'？'))
                << message.toStdString();
        }
    }
    // One network error and one chat error, each through a different builder, compared word for
    // word.
    EXPECT_EQ(DiaryTake::scoreFailedMessage(NetworkError(NetworkError::Kind::timedOut).message()),
              QStringLiteral("LLM 打分失败：请求超时。录音与转写已保存，可以重新打分"));
    EXPECT_EQ(RetellTake::scoreFailedMessage(LLMError::badResponse().message()),
              QStringLiteral("LLM 打分失败：API 返回格式无法解析。录音与转写已保存，可以重新打分"));
}

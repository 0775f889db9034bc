// The rules of a spoken-practice take, apart from the session: which takes
// are kept, the timer's target, when a take may start, the material and
// template each mode gives the language model, and the metadata of each step.
#include "config/DefaultPrompts.h"
#include "llm/LLMJSON.h"
#include "sessions/DiaryTake.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lark;

// Calls the functions of DiaryTake directly with plain values, so each rule can be checked at its
// limits without a session, a recorder or a server. The tests share no state and can run in any
// order. Most walk through a mode or a boundary at a time; the last one follows the metadata
// through a take, where each step receives the previous step's result and returns a new one.
TEST(DiaryTakeRules, DurationIsJudgedFirstThenTenChineseCharacters)
{
    // An empty refusal means the take is kept.
    struct Case {
        const char *name;
        double seconds;
        QString text;
        std::optional<QString> refusal;
    };
    // Exactly ten Chinese characters, the smallest amount that is kept. Changing this text moves
    // the boundary the cases rely on.
    const QString ten = QStringLiteral("今天上午开了项目例会");
    // The first row has twenty characters, so only its length can refuse it. Not-a-number needs
    // its own row because every ordering comparison with it is false: a plain "less than 3" check
    // would let it pass. In the row with nine characters the letters, digits and full stop must
    // not count, and in the two-line row the line feed must not break the count (4 + 6 = 10).
    const QList<Case> cases{
        {"2.9 s is too short whatever was heard", 2.9, ten + ten, DiaryTake::tooShortMessage},
        {"not a number is too short", std::numeric_limits<double>::quiet_NaN(), ten, DiaryTake::tooShortMessage},
        {"3.0 s with exactly ten is kept", 3.0, ten, std::nullopt},
        {"nine Chinese characters with Latin letters and digits", 4.0,
         QStringLiteral("今天上午开了项目例 AI 2024 ok。"), DiaryTake::tooLittleSpeechMessage},
        {"ten across two lines", 4.0, QStringLiteral("今天上午\n开了项目例会"), std::nullopt},
        {"nothing heard", 10.0, QString(), DiaryTake::tooLittleSpeechMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiaryTake::refusal(c.seconds, c.text), c.refusal);
    }
    EXPECT_TRUE(DiaryTake::enoughSpeech(ten));
    // One character fewer than the text accepted just above, which pins the limit from both sides.
    EXPECT_FALSE(DiaryTake::enoughSpeech(ten.left(9)));
}

TEST(DiaryTakeRules, TextJoinsTheUpdatesWithOneLineFeed)
{
    // The middle update is empty on purpose. It is not skipped: it leaves an empty line, so the
    // two texts end up with two line feeds between them.
    QList<ASRUpdate> updates(3);
    updates[0].text = QStringLiteral("今天");
    updates[1].text = QString();
    updates[2].text = QStringLiteral("很好");
    EXPECT_EQ(DiaryTake::text(updates), QStringLiteral("今天\n\n很好"));
    EXPECT_EQ(DiaryTake::text({}), QString());
}

TEST(DiaryTakeRules, StyleTargetAndStartFollowTheMode)
{
    struct Case {
        SpeakMode mode;
        std::optional<SpeakStyle> style;
        int target;
    };
    // Both styles are handed over on every call, and the mode alone decides which one counts, if
    // either does.
    const SpeakStyle intro = SpeakStyle::introInterview;
    const SpeakStyle report = SpeakStyle::reportReview;
    EXPECT_EQ(DiaryTake::style(SpeakMode::diary, intro, report), std::nullopt);
    EXPECT_EQ(DiaryTake::style(SpeakMode::topic, intro, report), std::nullopt);
    EXPECT_EQ(DiaryTake::style(SpeakMode::intro, intro, report), intro);
    EXPECT_EQ(DiaryTake::style(SpeakMode::report, intro, report), report);

    // The configured 7 minutes are passed for each row but show only in the diary's target (7 * 60
    // = 420 s). The other modes must ignore them.
    const QList<Case> targets{
        {SpeakMode::diary, std::nullopt, 7 * 60},         {SpeakMode::topic, std::nullopt, 180},
        {SpeakMode::intro, SpeakStyle::introNormal, 60},  {SpeakMode::intro, SpeakStyle::introInterview, 180},
        {SpeakMode::report, SpeakStyle::reportWork, 300}, {SpeakMode::report, SpeakStyle::reportReview, 480},
    };
    for (const Case &c : targets)
        EXPECT_EQ(DiaryTake::targetSeconds(c.mode, c.style, 7), c.target) << speakMode::rawValue(c.mode).toStdString();

    // Includes the full-width space U+3000, common in Chinese text, which must count as blank like
    // the ordinary ones.
    const QString blank = QStringLiteral(" \n\t\u3000");
    // A diary may start with nothing typed, as the model is then told that the notes are blank.
    EXPECT_TRUE(DiaryTake::canStart(SpeakMode::diary, blank, QString()));
    for (SpeakMode mode : {SpeakMode::intro, SpeakMode::report}) {
        // A filled-in topic does not make up for missing points, since these modes never use it.
        EXPECT_FALSE(DiaryTake::canStart(mode, blank, QStringLiteral("题目")));
        EXPECT_TRUE(DiaryTake::canStart(mode, QStringLiteral("- 要点"), QString()));
    }
    // The reverse holds here: notes are no substitute for a title, and a title is enough without
    // notes.
    EXPECT_FALSE(DiaryTake::canStart(SpeakMode::topic, QStringLiteral("笔记"), blank));
    EXPECT_TRUE(DiaryTake::canStart(SpeakMode::topic, QString(), QStringLiteral("我的家乡")));
}

TEST(DiaryTakeRules, MaterialLabelAndTemplateFollowTheMode)
{
    const QString blank = QStringLiteral("  \n ");
    EXPECT_EQ(DiaryTake::workForLLM(SpeakMode::diary, blank), DiaryTake::blankNotesText);
    // Trimming serves only to decide whether the text is blank. Other notes go to the model with
    // their spaces and line feeds untouched.
    EXPECT_EQ(DiaryTake::workForLLM(SpeakMode::diary, QStringLiteral(" 开会 \n")), QStringLiteral(" 开会 \n"));
    EXPECT_EQ(DiaryTake::workForLLM(SpeakMode::intro, blank), blank); // only a diary may be blank
    // Both texts are filled in, so the result shows which one the mode takes.
    EXPECT_EQ(DiaryTake::rawMaterial(SpeakMode::topic, QStringLiteral("笔记"), QStringLiteral("题目")),
              QStringLiteral("题目"));
    EXPECT_EQ(DiaryTake::rawMaterial(SpeakMode::report, QStringLiteral("笔记"), QStringLiteral("题目")),
              QStringLiteral("笔记"));

    EXPECT_EQ(DiaryTake::materialLabel(SpeakMode::diary), QStringLiteral("工作内容素材"));
    EXPECT_EQ(DiaryTake::materialLabel(SpeakMode::topic), QStringLiteral("命题说话题目"));
    EXPECT_EQ(DiaryTake::materialLabel(SpeakMode::intro), QStringLiteral("自我介绍要点"));
    EXPECT_EQ(DiaryTake::materialLabel(SpeakMode::report), QStringLiteral("汇报要点"));

    const PromptTemplate own(QStringLiteral("自定义系统"), QStringLiteral("笔记：{{work}}"));
    // The module's own template counts for diaries only. It is passed for the other modes below as
    // well, to show that they keep their defaults.
    EXPECT_EQ(DiaryTake::gradingTemplate(SpeakMode::diary, std::nullopt, own), own);
    EXPECT_EQ(DiaryTake::gradingTemplate(SpeakMode::diary, std::nullopt, std::nullopt), DefaultPrompts::diary());
    EXPECT_EQ(DiaryTake::gradingTemplate(SpeakMode::topic, std::nullopt, own), DefaultPrompts::topic());
    EXPECT_EQ(DiaryTake::gradingTemplate(SpeakMode::intro, SpeakStyle::introInterview, own),
              DefaultPrompts::speak(SpeakStyle::introInterview));
    EXPECT_EQ(DiaryTake::gradingTemplate(SpeakMode::report, SpeakStyle::reportReview, own),
              DefaultPrompts::speak(SpeakStyle::reportReview));
    // An introduction without a style is graded as a normal one and not refused.
    EXPECT_EQ(DiaryTake::gradingTemplate(SpeakMode::intro, std::nullopt, own),
              DefaultPrompts::speak(SpeakStyle::introNormal));
}

TEST(DiaryTakeRules, MetadataOfStartAcceptanceAndGrading)
{
    // A fixed time in UTC keeps the values the same on every machine. This record has no mode,
    // style or topic set by the test.
    const RecordMeta fresh(QStringLiteral("2026-03-01T09-00-00_diary"), ModuleKind::diary,
                           QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
    const RecordMeta topic =
        DiaryTake::startedMeta(fresh, SpeakMode::topic, std::nullopt, QStringLiteral(" 我的家乡 "));
    EXPECT_EQ(topic.speakMode, SpeakMode::topic);
    EXPECT_EQ(topic.speakStyle, std::nullopt);
    EXPECT_EQ(topic.topic, QStringLiteral(" 我的家乡 ")); // as typed
    // Starts from the topic's metadata and not from the fresh one, to prove that an earlier topic
    // is cleared and not merely left unset.
    const RecordMeta diary = DiaryTake::startedMeta(topic, SpeakMode::diary, std::nullopt, QStringLiteral("题目"));
    EXPECT_EQ(diary.speakMode, SpeakMode::diary);
    EXPECT_EQ(diary.topic, std::nullopt);
    const RecordMeta intro =
        DiaryTake::startedMeta(fresh, SpeakMode::intro, SpeakStyle::introInterview, QStringLiteral("题目"));
    EXPECT_EQ(intro.speakStyle, SpeakStyle::introInterview);
    EXPECT_EQ(intro.topic, std::nullopt);

    // Built on the introduction's metadata: length and model are added, and the style chosen at
    // the start must survive.
    const RecordMeta accepted = DiaryTake::acceptedMeta(intro, 4.5, QStringLiteral("asr"));
    EXPECT_EQ(accepted.durationSeconds, 4.5);
    EXPECT_EQ(accepted.asrModel, QStringLiteral("asr"));
    EXPECT_EQ(accepted.speakStyle, SpeakStyle::introInterview);

    DiaryEvaluation evaluation;
    evaluation.coverage = 80;
    evaluation.structure = 70;
    evaluation.expression = 90;
    // The total is derived from the three scores, so this has to follow their assignment.
    // Otherwise the graded metadata would be compared with an outdated total.
    evaluation.recomputeTotal();
    const PromptTemplate tmpl = DefaultPrompts::speak(SpeakStyle::introInterview);
    // Grading adds scores, model and template hash to the accepted metadata. The length checked
    // further down shows that earlier fields are carried along.
    const RecordMeta graded = DiaryTake::gradedMeta(accepted, evaluation, QStringLiteral("m1"), tmpl);
    EXPECT_EQ(graded.totalScore, evaluation.total);
    EXPECT_EQ(graded.subScores,
              (QMap<QString, double>{
                  {QStringLiteral("覆盖度"), 80}, {QStringLiteral("结构"), 70}, {QStringLiteral("表达"), 90}}));
    EXPECT_EQ(graded.llmModel, QStringLiteral("m1"));
    EXPECT_EQ(graded.promptHash, LLMJSON::fingerprint(tmpl));
    EXPECT_EQ(graded.durationSeconds, 4.5);

    // The reason is given without a full stop, and the message puts one between it and the note.
    EXPECT_EQ(DiaryTake::scoreFailedMessage(QStringLiteral("超时")),
              QStringLiteral("LLM 打分失败：超时。录音与转写已保存，可以重新打分"));
    EXPECT_EQ(DiaryTake::retranscribedMessage(QStringLiteral("m")),
              QStringLiteral("已用 m 重新转录。评价与润色仍是基于旧转写的结果，可以点「重新评价」「全文润色」更新"));
}

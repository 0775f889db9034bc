/*
 * Checks how a speech report is built from a model's JSON reply, and how that report survives
 * being saved. The SpeechReport tests call the parser directly on short JSON texts. The
 * SpeechReporter tests run the whole path: the template is rendered with the transcript and its
 * local figures, a scripted chat returns canned replies, and the parsed result has its filler and
 * density scores overwritten. A scripted chat gives out its replies in order and records each
 * call, so a test queues replies first, runs the task, and then inspects the recorded calls.
 */
#include "evaluation/SpeechReport.h"
#include "evaluation/SpeechReporter.h"

#include "GraderTestUtil.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ScriptedChat.h"
#include "support/TextFixtures.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::errorOf;
using lark::test::parse;
using lark::test::quietMetrics;
using lark::test::quietMetricsText;
using lark::test::repeatedChar;
using lark::test::runTask;
using lark::test::ScriptedChat;
using Dim = ReportDimension;

namespace {

// Filler and density carry only comments here. Their scores come from the transcript, so a reply
// without them still counts as complete.
const QString kGoodSpeechReply = QStringLiteral(R"({
  "logic": {"score": 82, "comment": "结论先行"},
  "directness": {"score": 70, "comment": "少用「我觉得」"},
  "filler": {"comment": "思考时常说「嗯」"},
  "density": {"comment": "信息较满"},
  "vocabulary": {"score": 64, "comment": "「很好」可以换成「高效」"},
  "highlights": [{"quote": "先说结论", "comment": "开门见山"}],
  "focus": "下次先停顿再开口"
})");

// Keeps each partial text in the order it arrived, so that a test can compare the whole sequence
// and not just the last state.
struct Partials {
    QStringList texts;
};

// The handler holds a reference to p, so p must outlive the task that calls it.
PartialHandler collect(Partials &p)
{
    return [&p](const QString &text) { p.texts.append(text); };
}

} // namespace

// Covers the three dimensions the model has to score. One usable score among them is enough, and a
// missing one takes the mean of those present.
TEST(SpeechReport, ReadsScoredDimensionsLeniently)
{
    struct Case {
        const char *json;
        Dim logic, directness, vocabulary;
    };
    // Case 1 has no directness, so it gets (80 + 70) / 2 = 75 with an empty comment. In case 3 the
    // scores 120 and -5 are clamped to 100 and 0 before averaging, which gives the unreadable
    // vocabulary score (100 + 0) / 2 = 50. In the last case "60分" is read as 60, and as the only
    // usable score it fills the other two.
    const Case cases[] = {
        {R"({"logic":{"score":80,"comment":"清楚"},"vocabulary":{"score":"70","comment":"准"}})",
         {80, "清楚"},
         {75, ""},
         {70, "准"}},
        {R"({"logic":{"score":80},"directness":"太绕了","vocabulary":{"score":70,"comment":5}})",
         {80, ""},
         {75, "太绕了"},
         {70, ""}},
        {R"({"logic":{"score":120},"directness":{"score":-5},"vocabulary":{"score":"很好","comment":"笼统"}})",
         {100, ""},
         {0, ""},
         {50, "笼统"}},
        // A number, a list or a flag is no dimension at all.
        {R"({"logic":80,"directness":[70],"vocabulary":{"score":"60分"}})", {60, ""}, {60, ""}, {60, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const SpeechReport r = SpeechReport::fromJson(parse(c.json));
        // A bare string, as for directness in case 2, is kept as the comment while the score is
        // still filled in. A comment of the wrong type, such as the number 5, becomes empty.
        EXPECT_EQ(r.logic, c.logic);
        EXPECT_EQ(r.directness, c.directness);
        EXPECT_EQ(r.vocabulary, c.vocabulary);
        // Absent: 100 and no comment.
        EXPECT_EQ(r.filler, (Dim{100, ""}));
        EXPECT_EQ(r.density, (Dim{100, ""}));
    }

    // None of these has a usable score for logic, directness or vocabulary, so there is nothing to
    // average and parsing throws. The third shows that filler and density scores do not stand in
    // for them.
    for (const char *json : {R"({})", R"({"logic":"乱","directness":{"comment":"x"},"vocabulary":true})",
                             R"({"filler":{"score":50},"density":{"score":50}})"}) {
        SCOPED_TRACE(json);
        const auto e = test::thrownBy<LLMJSONError>([&] { SpeechReport::fromJson(parse(json)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message(), QStringLiteral("LLM 返回的 JSON 无法解析：缺少 logic / directness / vocabulary 分数"));
    }
}

TEST(SpeechReport, ReadsTheOtherFieldsLeniently)
{
    // Supplies a logic score so that parsing gets past the required dimensions, leaving only the
    // fields in rest under test.
    const auto read = [](const char *rest) {
        return SpeechReport::fromJson(parse((std::string(R"({"logic":{"score":70},)") + rest + "}").c_str()));
    };
    // The parser itself does read a filler score. A report loaded from disk depends on this,
    // because its figures are not worked out again. A density given as a bare string becomes the
    // comment with the default score of 100, and a focus that is not a string becomes empty.
    const SpeechReport stored = read(R"("filler":{"score":40,"comment":"嗯多"},"density":"重复多","focus":3)");
    EXPECT_EQ(stored.filler, (Dim{40, "嗯多"}));
    EXPECT_EQ(stored.density, (Dim{100, "重复多"}));
    EXPECT_EQ(stored.focus, QString());

    using H = SpeechReport::Highlight;
    struct Case {
        const char *highlights;
        QList<H> expected;
    };
    // Highlights are taken as a whole or not at all: one entry without a comment, or a mix of
    // objects and strings, empties the list. A list made up of strings is accepted, each string
    // becoming a comment with an empty quote.
    const Case cases[] = {
        {R"([{"quote":"先说结论","comment":"开门见山"}])", {{"先说结论", "开门见山"}}},
        {R"(["结尾有力"])", {{"", "结尾有力"}}},
        {R"([{"quote":"甲","comment":"乙"},{"quote":"丙"}])", {}},
        {R"([{"quote":"甲","comment":"乙"},"丙"])", {}},
        {R"("结尾有力")", {}},
        {R"([])", {}},
        {R"(null)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.highlights);
        EXPECT_EQ(read((std::string(R"("highlights":)") + c.highlights).c_str()).highlights, c.expected);
    }
}

// Pins the exact user message, so a change to a heading, a blank line or the order of the sections
// fails here.
TEST(SpeechReporter, RendersTheReportTemplateWithMaterialMetricsAndLexicon)
{
    ScriptedChat chat({kGoodSpeechReply});
    // One filler in 1 + 49 = 50 characters leaves 49 / 50, the 98% density expected in the prompt
    // below.
    const QString transcript = QStringLiteral("嗯") + repeatedChar(49, u'山');
    const QString work = QStringLiteral("- 完成周报");
    runTask(SpeechReporter::analyze(QStringLiteral("工作内容素材"), work, transcript, quietMetrics(),
                                    DefaultPrompts::report(), chat, {}));
    ASSERT_EQ(chat.callCount(), 1);
    // With an empty partial handler the call goes out as a plain one.
    EXPECT_FALSE(chat.calls()[0].streaming);
    EXPECT_EQ(
        chat.calls()[0].prompt,
        PromptPair(DefaultPrompts::report().system,
                   QStringLiteral("【工作内容素材】\n") + work + QStringLiteral("\n\n【口述转写】\n") + transcript
                       + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText()
                       + QStringLiteral(
                           "\n\n【词库分析】\n表达密度 98%\n填充词 1 次：嗯×1\n犹豫词：几乎没有\n笼统词：几乎没有")));
}

// The two scores depend on the transcript alone, whatever the model claims about them.
TEST(SpeechReporter, ReplacesFillerAndDensityScoresWithLocalFigures)
{
    // Five groups of one filler and 19 other characters: 100 characters with 5 fillers, so the
    // density is 95.
    const QString fiveFillers = QStringLiteral("嗯") + repeatedChar(19, u'山') + QStringLiteral("嗯")
                              + repeatedChar(19, u'山') + QStringLiteral("嗯") + repeatedChar(19, u'山')
                              + QStringLiteral("嗯") + repeatedChar(19, u'山') + QStringLiteral("嗯")
                              + repeatedChar(19, u'山');
    struct Case {
        QString transcript;
        double filler;
        double density;
    };
    // One filler in 50 characters scores 60, and five in 100 bring the score down to 0. An empty
    // transcript and one without Chinese characters both give 100 for each figure, so a text with
    // nothing to count is not marked down.
    const Case cases[] = {
        {QStringLiteral("嗯") + repeatedChar(49, u'山'), 60, 98},
        {fiveFillers, 0, 95},
        {QString(), 100, 100},
        {QStringLiteral("OK, fine."), 100, 100},
        {repeatedChar(40, u'山'), 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transcript.toStdString());
        // The model's own filler and density scores are replaced; its comments stay.
        ScriptedChat chat({QStringLiteral(
            R"({"logic":{"score":80},"filler":{"score":3,"comment":"少"},"density":{"score":4,"comment":"满"}})")});
        const SpeechReport r =
            runTask(SpeechReporter::analyze(QStringLiteral("原稿"), QStringLiteral("原文"), c.transcript,
                                            quietMetrics(), DefaultPrompts::report(), chat, {}));
        EXPECT_DOUBLE_EQ(r.filler.score, c.filler);
        EXPECT_DOUBLE_EQ(r.density.score, c.density);
        EXPECT_EQ(r.filler.comment, QStringLiteral("少"));
        EXPECT_EQ(r.density.comment, QStringLiteral("满"));
        // Directness and vocabulary are absent from this reply, but the logic score alone is
        // enough for it to be accepted.
        EXPECT_EQ(r.logic, (Dim{80, ""}));
    }
}

// An unusable reply leads to one further call, streamed or plain like the first. A call that fails
// outright is passed on at once.
TEST(SpeechReporter, AsksOnceMoreWithTheSameKindOfCall)
{
    const QString prose = QStringLiteral("好的，下面是报告：");
    {
        // The scripted chat hands over half of a reply and then all of it, so two replies make
        // four partials. The second reply starts afresh, which means a receiver has to replace the
        // text it shows and not append to it.
        ScriptedChat chat({prose, kGoodSpeechReply});
        Partials partials;
        const SpeechReport r =
            runTask(SpeechReporter::analyze(QStringLiteral("原稿"), QStringLiteral("原文"), repeatedChar(10, u'山'),
                                            quietMetrics(), DefaultPrompts::report(), chat, collect(partials)));
        EXPECT_EQ(r.focus, QStringLiteral("下次先停顿再开口"));
        ASSERT_EQ(chat.callCount(), 2);
        EXPECT_TRUE(chat.calls()[0].streaming);
        EXPECT_TRUE(chat.calls()[1].streaming);
        // The texts of both replies, in turn.
        EXPECT_EQ(partials.texts, (QStringList{prose.left(prose.size() / 2), prose,
                                               kGoodSpeechReply.left(kGoodSpeechReply.size() / 2), kGoodSpeechReply}));
    }
    const QString noScores = QStringLiteral(R"({"focus":"多练"})");
    const QString invalid = QStringLiteral("LLM 返回的 JSON 无法解析：缺少 logic / directness / vocabulary 分数");
    struct Case {
        const char *name;
        QStringList replies;
        bool firstCallFails;
        qsizetype calls;
        QString error;
    };
    // When both replies are unusable, the error describes the second one, as the two mixed cases
    // show. In the failed call case a good reply is waiting, yet the count stays at 1 because a
    // request error is not retried.
    const QList<Case> cases = {
        {"prose twice", {prose, prose}, false, 2, QStringLiteral("LLM 没有返回 JSON：") + prose},
        {"no scores twice", {noScores, noScores}, false, 2, invalid},
        {"prose, then no scores", {prose, noScores}, false, 2, invalid},
        {"no scores, then prose", {noScores, prose}, false, 2, QStringLiteral("LLM 没有返回 JSON：") + prose},
        {"no scores, then good", {noScores, kGoodSpeechReply}, false, 2, {}},
        {"failed call", {kGoodSpeechReply}, true, 1, QStringLiteral("API 请求失败 (500): down")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChat chat;
        // The failure is queued ahead of the replies so that the first call is the one to meet it.
        if (c.firstCallFails)
            chat.fail(LLMError::http(500, QStringLiteral("down")));
        for (const QString &r : c.replies)
            chat.reply(r);
        // The task is moved into exactly one of the two branches below, since it can be run only
        // once.
        auto task = SpeechReporter::analyze(QStringLiteral("原稿"), QStringLiteral("原文"), repeatedChar(10, u'山'),
                                            quietMetrics(), DefaultPrompts::report(), chat, {});
        if (c.error.isEmpty()) {
            EXPECT_EQ(runTask(std::move(task)).logic, (Dim{82, "结论先行"}));
        } else {
            const auto error = errorOf<LarkError>(std::move(task));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.error);
        }
        EXPECT_EQ(chat.callCount(), c.calls);
        for (const auto &call : chat.calls())
            EXPECT_FALSE(call.streaming);
    }
}

// Follows a report from analysis to JSON, to a file and back, and expects an equal value at the
// end.
TEST(SpeechReport, RoundTripsThroughTheReportFile)
{
    ScriptedChat chat({kGoodSpeechReply});
    const SpeechReport r = runTask(SpeechReporter::analyze(QStringLiteral("原稿"), QStringLiteral("原文"),
                                                           QStringLiteral("嗯") + repeatedChar(49, u'山'),
                                                           quietMetrics(), DefaultPrompts::report(), chat, {}));
    const QJsonObject o = r.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical and differs from the
    // display order checked further down.
    EXPECT_EQ(o.keys(), (QStringList{"density", "directness", "filler", "focus", "highlights", "logic", "vocabulary"}));
    // The score is written out although the model's reply had none, because the local figure was
    // put in before saving.
    EXPECT_EQ(o["filler"].toObject().keys(), (QStringList{"comment", "score"}));

    const std::optional<SpeechReport> reloaded =
        lark::test::saveAndReload(r, QStringLiteral("report.json"), ModuleKind::diary);
    ASSERT_TRUE(reloaded);
    const SpeechReport &back = *reloaded;
    EXPECT_EQ(back, r);
    // Stored figures are kept, not recomputed.
    EXPECT_DOUBLE_EQ(back.filler.score, 60);

    const auto dims = back.dimensions();
    // Stops the test on a wrong size, as the loop below indexes five entries.
    ASSERT_EQ(dims.size(), 5);
    // The titles and their order are what a reader of the report gets, and each must stay paired
    // with its own value.
    const QStringList titles{"逻辑", "直接性", "填充词", "密度", "词汇"};
    const QList<Dim> values{r.logic, r.directness, r.filler, r.density, r.vocabulary};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dims[i].first, titles[i]);
        EXPECT_EQ(dims[i].second, values[i]);
    }
}

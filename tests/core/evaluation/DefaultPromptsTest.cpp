#include "evaluation/PromptRender.h"
#include "support/TextFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;

namespace {

// The sample object a JSON template shows after its field line, as text.
QString sampleObject(const QString &system)
{
    const qsizetype field = system.lastIndexOf(utf8("字段"));
    if (field < 0)
        return {};
    const qsizetype open = system.indexOf(u'{', field);
    if (open < 0)
        return {};
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < system.size(); ++i) {
        const QChar c = system.at(i);
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return system.mid(open, i - open + 1);
        }
    }
    return {};
}

// The keys of the sample's top level, in the order written.
QStringList topLevelKeys(const QString &sample)
{
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        const QChar c = sample.at(i);
        if (c == u'"') {
            const qsizetype end = sample.indexOf(u'"', i + 1);
            qsizetype after = end + 1;
            while (after < sample.size() && sample.at(after).isSpace())
                ++after;
            if (depth == 1 && after < sample.size() && sample.at(after) == u':')
                keys.append(sample.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            --depth;
        }
    }
    return keys;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{\\{([a-z_]+)\\}\\}"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

struct JsonTemplateCase {
    const char *name;
    PromptTemplate tmpl;
    const char *user;
    QStringList keys;      // top-level keys of the sample, in order
    QStringList fragments; // texts the system text must hold verbatim
    int limitPlaceholders; // occurrences of {{limit}} in the system text
};

const QStringList kCommonJsonFragments{
    utf8("JSON 对象"), utf8("代码块"), utf8("英文双引号"), utf8("「」"), utf8("整个 JSON 以 } 结尾"),
};

// What every template that grades a speech transcript says about it.
const QStringList kTranscriptFragments{utf8("语音识别"), utf8("同音字错误不扣分")};

// The grading templates' common rules on findings and the suggestion.
const QStringList kGradingFragments{
    utf8("扁平的字符串数组"), utf8("最多 3 条"),    utf8("不要嵌套对象"),
    utf8("suggestion 必填"),  utf8("不超过 80 字"), utf8("半句话具体表扬"),
    utf8("愿意开口练习"),     utf8("0-100"),        utf8("字段（顺序不要变"),
};

std::vector<JsonTemplateCase> jsonTemplates()
{
    const QStringList retellKeys{utf8("missed_points"), utf8("wrong_points"), utf8("coverage"),  utf8("accuracy"),
                                 utf8("fluency"),       utf8("expression"),   utf8("suggestion")};
    const char *retellUser = "【原稿】\n{{original}}\n\n【复述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}";
    return {
        {"retell", DefaultPrompts::retell(), retellUser, retellKeys,
         kCommonJsonFragments + kTranscriptFragments + kGradingFragments
             + QStringList{utf8("【原稿】"),
                           utf8("【复述转写】"),
                           utf8("【本地指标】"),
                           utf8("「块」"),
                           utf8("「元」"),
                           utf8("「扣掉」"),
                           utf8("「扣除」"),
                           utf8("数字、名称、因果"),
                           utf8("[]"),
                           utf8("「漏了城乡对比」"),
                           utf8("「把 5.1% 说成 10%」"),
                           utf8("「涨了」「很好」"),
                           utf8("不超过 20 字"),
                           utf8("90 以上"),
                           utf8("50 上下"),
                           utf8("30 以下"),
                           utf8("70 以下"),
                           utf8("50 以下"),
                           utf8("85 以上"),
                           utf8("60 以下"),
                           utf8("80 以上")},
         0},
        {"retellStructured", DefaultPrompts::retellStructured(), retellUser,
         QStringList{utf8("has_opening"), utf8("has_points"), utf8("has_closing")} + retellKeys,
         kCommonJsonFragments + kTranscriptFragments + kGradingFragments
             + QStringList{utf8("「总—分—总」"), utf8("「缺少结尾总结」"), utf8("「开头没有点明主旨」"),
                           utf8("字段（顺序不要变；前三项是结构自查，据实填 true 或 false）："),
                           utf8("expression 必须按结构自查算：从 95 开始，每有一项 false 扣 30 "
                                "分，再按条理清晰程度上下浮动不超过 5 分。"),
                           utf8("三项都 true 填 90；一项 false 填 60；两项以上 false 填 30"), utf8("开头或结尾"),
                           utf8("90 以上"), utf8("50 上下"), utf8("70 以下"), utf8("85 以上"), utf8("60 以下")},
         0},
        {"retellBrief", DefaultPrompts::retellBrief(),
         "【原稿】\n{{original}}\n\n【总结转写（{{count}} 字）】\n{{transcript}}\n\n【本地指标】\n{{metrics}}",
         QStringList{utf8("core"), utf8("has_subject"), utf8("has_key_fact")} + retellKeys,
         kCommonJsonFragments + kTranscriptFragments + kGradingFragments
             + QStringList{utf8("字数是否超限由程序另行处理，你不用因字数扣分。"),
                           utf8("两项都是 true 从 90 开始；只有一项 true 为 55；两项都是 false 为 "
                                "30；再按信息完整程度上下浮动不超过 5 分"),
                           utf8("两项都 true 填 90；一项 false 填 55；两项都 false 填 30"),
                           utf8("「大家」「这个」「情况」"), utf8("「涨了很多」「经济好」"), utf8("一句话"),
                           utf8("90 以上"), utf8("70 以下"), utf8("85 以上"), utf8("60 以下")},
         2},
        {"diary", DefaultPrompts::diary(),
         "【工作内容素材】\n{{work}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}",
         QStringList{utf8("highlights"), utf8("issues"), utf8("coverage"), utf8("structure"), utf8("expression"),
                     utf8("suggestion")},
         kCommonJsonFragments + kTranscriptFragments + kGradingFragments
             + QStringList{utf8("【工作内容素材】"), utf8("【口述转写】"), utf8("【本地指标】"), utf8("不超过 25 字"),
                           utf8("85 以上"), utf8("50 上下"), utf8("30 以下"), utf8("80 以上"), utf8("50 以下"),
                           utf8("60 以下"), utf8("每十个字")},
         0},
        {"topic", DefaultPrompts::topic(),
         "【题目】\n{{topic}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}",
         QStringList{utf8("on_topic"), utf8("highlights"), utf8("issues"), utf8("coverage"), utf8("structure"),
                     utf8("expression"), utf8("suggestion")},
         kCommonJsonFragments + kTranscriptFragments + kGradingFragments
             + QStringList{utf8("「命题说话」"), utf8("3 分钟"), utf8("「我的家乡」"), utf8("【题目】"),
                           utf8("on_topic 为 false 时填 25 以内；为 true 时按内容充实程度，具体生动 85 以上，空泛 55 "
                                "上下"),
                           utf8("不超过 25 字"), utf8("80 以上"), utf8("50 以下"), utf8("60 以下")},
         0},
        {"retellGuide", DefaultPrompts::retellGuide(), "【原稿】\n{{original}}",
         QStringList{utf8("outline"), utf8("segments")},
         kCommonJsonFragments
             + QStringList{utf8("「起因 → 经过 → 结果」"), utf8("「现象 → 原因 → 对策」"), utf8("2–4 段"),
                           utf8("1–3 个"),
                           utf8("text 必须逐字复制原稿、按原顺序、合起来恰好是全文，不要改写、删减或增加任何字"),
                           utf8("role"), utf8("2–4 个字"),
                           utf8("背景 / 起因 / 转折 / 数据 / 对比 / 原因 / 结论 / 建议"), utf8("note"),
                           utf8("keywords"), utf8("2–4 个"), utf8("必须从这段 text 里原样复制连续的几个字"),
                           utf8("「三万一千四百元」"), utf8("字段：")},
         0},
        {"report", DefaultPrompts::report(),
         "【{{label}}】\n{{material}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}\n\n【词库分析】\n{{"
         "lexicon}}",
         QStringList{utf8("logic"), utf8("directness"), utf8("filler"), utf8("density"), utf8("vocabulary"),
                     utf8("highlights"), utf8("focus")},
         kCommonJsonFragments + kTranscriptFragments
             + QStringList{utf8("6 个维度"), utf8("【词库分析】"), utf8("不要重新数"), utf8("不超过 60 字"),
                           utf8("「可能 / 我觉得 / 好像 / 大概」"), utf8("短暂停顿"), utf8("不要硬凑"), utf8("[]"),
                           utf8("80 以上"), utf8("60 以下"), utf8("50 以下"), utf8("55 以下"),
                           utf8("字段（顺序不要变）")},
         0},
        {"reportBrief", DefaultPrompts::reportBrief(),
         "【原稿】\n{{original}}\n\n【用户的总结（{{count}} "
         "字）】\n{{transcript}}\n\n【本地指标】\n{{metrics}}\n\n【词库分析】\n{{lexicon}}",
         QStringList{utf8("original_core"), utf8("has_subject"), utf8("has_key_fact"), utf8("core"), utf8("accuracy"),
                     utf8("concise"), utf8("wording"), utf8("thinking"), utf8("methods"), utf8("samples"),
                     utf8("revision"), utf8("focus")},
         kCommonJsonFragments + kTranscriptFragments
             + QStringList{utf8("【词库分析】"),
                           utf8("不超过 30 字"),
                           utf8("「大家」「这个」「情况」"),
                           utf8("「涨了很多」「经济好」"),
                           utf8("约 90"),
                           utf8("55"),
                           utf8("30"),
                           utf8("90 以上"),
                           utf8("60 以下"),
                           utf8("85 以上"),
                           utf8("70 以下"),
                           utf8("3 步"),
                           utf8("不超过 25 字"),
                           utf8("「主谓宾骨架法」「结果优先法」「数字锚点法」「删减法」"),
                           utf8("「事件优先」「结果优先」"),
                           utf8("标点不算"),
                           utf8("why"),
                           utf8("「再试试……」"),
                           utf8("name"),
                           utf8("how"),
                           utf8("example"),
                           utf8("angle"),
                           utf8("字段（顺序不要变）")},
         6},
    };
}

} // namespace

TEST(DefaultPrompts, JsonTemplatesAskForTheDecodersKeys)
{
    for (const JsonTemplateCase &c : jsonTemplates()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tmpl.user, utf8(c.user));
        for (const QString &fragment : c.fragments)
            EXPECT_TRUE(c.tmpl.system.contains(fragment)) << fragment.toStdString();

        const QString sample = sampleObject(c.tmpl.system);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(sample.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << sample.toStdString();
        EXPECT_EQ(topLevelKeys(sample), c.keys);
        // Only {{limit}} may stand in a system text; everything else is the
        // user text's.
        const QStringList inSystem = placeholders(c.tmpl.system);
        EXPECT_EQ(inSystem.size(), c.limitPlaceholders);
        for (const QString &key : inSystem)
            EXPECT_EQ(key, utf8("limit"));
    }
}

TEST(DefaultPrompts, NestedShapesOfTheReportSamples)
{
    const QJsonObject report = QJsonDocument::fromJson(sampleObject(DefaultPrompts::report().system).toUtf8()).object();
    for (const char *scored : {"logic", "directness", "vocabulary"})
        EXPECT_EQ(report.value(utf8(scored)).toObject().keys(), (QStringList{utf8("comment"), utf8("score")}))
            << scored;
    for (const char *unscored : {"filler", "density"})
        EXPECT_EQ(report.value(utf8(unscored)).toObject().keys(), QStringList{utf8("comment")}) << unscored;
    EXPECT_EQ(report.value(utf8("highlights")).toArray().at(0).toObject().keys(),
              (QStringList{utf8("comment"), utf8("quote")}));
    EXPECT_TRUE(DefaultPrompts::report().system.endsWith(
        utf8("filler 和 density 没有 score；logic、directness、vocabulary 的 score 必须是 0-100 的数字，不能省略。")));

    const QJsonObject brief =
        QJsonDocument::fromJson(sampleObject(DefaultPrompts::reportBrief().system).toUtf8()).object();
    EXPECT_EQ(brief.value(utf8("thinking")).toArray().size(), 3);
    EXPECT_EQ(brief.value(utf8("methods")).toArray().size(), 2);
    EXPECT_EQ(brief.value(utf8("methods")).toArray().at(1).toObject().keys(),
              (QStringList{utf8("example"), utf8("how"), utf8("name")}));
    EXPECT_EQ(brief.value(utf8("samples")).toArray().size(), 2);
    EXPECT_EQ(brief.value(utf8("samples")).toArray().at(0).toObject().keys(),
              (QStringList{utf8("angle"), utf8("text")}));
    EXPECT_EQ(brief.value(utf8("revision")).toObject().keys(), (QStringList{utf8("text"), utf8("why")}));
    EXPECT_TRUE(brief.value(utf8("has_subject")).isBool());

    const QJsonObject guide =
        QJsonDocument::fromJson(sampleObject(DefaultPrompts::retellGuide().system).toUtf8()).object();
    EXPECT_EQ(guide.value(utf8("segments")).toArray().at(0).toObject().keys(),
              (QStringList{utf8("keywords"), utf8("note"), utf8("role"), utf8("text")}));
    EXPECT_FALSE(DefaultPrompts::retellGuide().system.contains(utf8("字段（顺序不要变")));
}

TEST(DefaultPrompts, PlainTextTemplates)
{
    struct Case {
        const char *name;
        PromptTemplate tmpl;
        const char *user;
        QStringList fragments;
    };
    const Case cases[] = {
        {"retellExample",
         DefaultPrompts::retellExample(),
         "【表达结构】{{structure}}\n{{structure_hint}}\n\n【原稿】\n{{original}}",
         {utf8("【原稿】"), utf8("【表达结构】"), utf8("70%"), utf8("「开头」「中间」「结尾」「总述」「分述」"),
          utf8("超了就删、太短就补上关键事实"), utf8("只输出示例正文，不要标题、不要解释、不要 Markdown 符号。"),
          utf8("一句"), utf8("第二句")}},
        {"polish",
         DefaultPrompts::polish(),
         "【工作内容素材】\n{{work}}\n\n【口述转写】\n{{transcript}}",
         {utf8("同音字"), utf8("【工作内容素材】"), utf8("口头禅"), utf8("分段"), utf8("第一人称"), utf8("不添加事实"),
          utf8("只输出润色后的正文，不要任何解释或前后缀。")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tmpl.user, utf8(c.user));
        for (const QString &fragment : c.fragments)
            EXPECT_TRUE(c.tmpl.system.contains(fragment)) << fragment.toStdString();
        EXPECT_TRUE(placeholders(c.tmpl.system).isEmpty());
        EXPECT_FALSE(c.tmpl.system.contains(utf8("JSON")));
    }
}

TEST(DefaultPrompts, RenderFillsEachPlaceholderOnce)
{
    const PromptTemplate tmpl(utf8("限 {{limit}} 字，再说一遍 {{limit}}；{{ work }}；{{unknown}}"),
                              utf8("{{original}}|{{transcript}}|{{{original}}}"));
    struct Case {
        const char *name;
        QHash<QString, QString> values;
        const char *system;
        const char *user;
    };
    const Case cases[] = {
        {"no values",
         {},
         "限 {{limit}} 字，再说一遍 {{limit}}；{{ work }}；{{unknown}}",
         "{{original}}|{{transcript}}|{{{original}}}"},
        {"every occurrence, unknown and blank-padded keys untouched",
         {{utf8("limit"), utf8("20")}, {utf8("work"), utf8("W")}, {utf8("original"), utf8("原")}},
         "限 20 字，再说一遍 20；{{ work }}；{{unknown}}",
         "原|{{transcript}}|{原}"},
        {"values are inserted as they are and never searched again",
         {{utf8("original"), utf8("a{{transcript}}\n}{")},
          {utf8("transcript"), utf8("T")},
          {utf8("limit"), utf8("{{limit}}")}},
         "限 {{limit}} 字，再说一遍 {{limit}}；{{ work }}；{{unknown}}",
         "a{{transcript}}\n}{|T|{a{{transcript}}\n}{}"},
        {"a key no text uses changes nothing",
         {{utf8("lexicon"), utf8("L")}},
         "限 {{limit}} 字，再说一遍 {{limit}}；{{ work }}；{{unknown}}",
         "{{original}}|{{transcript}}|{{{original}}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PromptPair pair = DefaultPrompts::render(tmpl, c.values);
        EXPECT_EQ(pair.system, utf8(c.system));
        EXPECT_EQ(pair.user, utf8(c.user));
    }
}

TEST(DefaultPrompts, RenderEdgeTexts)
{
    const QHash<QString, QString> values{{utf8("k"), utf8("V")}, {utf8(""), utf8("E")}};
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", ""},      {"{{", "{{"},     {"}}{{k}}{{", "}}V{{"}, {"{{k}}{{k}}", "VV"},
        {"{{}}", "E"}, {"{{k}", "{{k}"}, {"{{x{{k}}", "{{xV"},   {"前{{k}}后", "前V后"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DefaultPrompts::render(PromptTemplate(utf8(c.text), {}), values).system, utf8(c.expected)) << c.text;
}

TEST(DefaultPrompts, RenderingTheBuiltInRetellBriefFillsBothLimits)
{
    const PromptPair pair = DefaultPrompts::render(DefaultPrompts::retellBrief(), {{utf8("limit"), utf8("20")},
                                                                                   {utf8("count"), utf8("18")},
                                                                                   {utf8("original"), utf8("O")},
                                                                                   {utf8("transcript"), utf8("T")},
                                                                                   {utf8("metrics"), utf8("M")}});
    EXPECT_EQ(pair.system, QString(DefaultPrompts::retellBrief().system).replace(utf8("{{limit}}"), utf8("20")));
    EXPECT_FALSE(pair.system.contains(utf8("{{")));
    EXPECT_EQ(pair.user, utf8("【原稿】\nO\n\n【总结转写（18 字）】\nT\n\n【本地指标】\nM"));
}

TEST(DefaultPrompts, SpeakTemplatesPerStyle)
{
    const struct {
        SpeakStyle style;
        const char *occasion;
        const char *coverage;
        const char *structure;
        const char *expression;
    } cases[] = {
        {SpeakStyle::introNormal, "日常场合的「自我介绍」，约 1 分钟",
         "素材里的要点（姓名、背景、工作、爱好、特点）基本都讲到 85 以上；只讲到一半 50 上下",
         "先说是谁、再说做什么、最后留下一个记忆点，有头有尾 80 以上；只是流水账罗列 50 以下",
         "亲切自然、简洁、有个人特点 80 以上；口头禅多、啰嗦、念稿感强 60 以下"},
        {SpeakStyle::introInterview, "求职「面试自我介绍」，约 3 分钟",
         "岗位匹配的背景、2-3 个带数字的成果、优势与动机基本都讲到 85 以上；只有空泛的优点、没有具体经历 50 以下",
         "开头点明身份与岗位、中间用成果证明匹配度、结尾落到动机，条理清楚 80 以上；平铺直叙、重点不突出 50 以下",
         "自信、专业、用词具体、有数据 80 以上；填充词多、犹豫词多、语速很慢 60 以下"},
        {SpeakStyle::reportWork, "向上级或团队做的「工作汇报」，约 5 分钟",
         "素材里的目标、进度、问题与风险、下一步、需要的支持基本都讲到 85 以上；只讲做了什么、没有问题和计划 50 以下",
         "结论先行、进度—问题—计划层次清楚 80 以上；想到哪说到哪、没有结论 50 以下",
         "简洁、有数据、不绕弯 80 以上；填充词多、笼统词多（如「大概」「差不多」）60 以下"},
        {SpeakStyle::reportReview, "年度或阶段「述职」，约 8 分钟",
         "职责、业绩（带数据）、关键项目与个人贡献、不足与反思、下阶段规划基本都讲到 85 "
         "以上；只罗列工作、没有业绩和反思 50 以下",
         "有总有分：职责—业绩—不足—规划，主线清楚、详略得当 80 以上；流水账、没有重点 50 以下",
         "沉稳、有说服力、用数据和事实说话 80 以上；夸大空话多、填充词多 60 以下"},
    };
    for (const auto &c : cases) {
        const PromptTemplate t = DefaultPrompts::speak(c.style);
        SCOPED_TRACE(c.occasion);
        EXPECT_TRUE(t.system.startsWith(utf8("你是中文口语表达教练。用户要练习") + utf8(c.occasion)));
        // The anchors stand in order, each after its label.
        const QString anchors = utf8("- coverage 覆盖度：") + utf8(c.coverage) + utf8("；\n- structure 结构：")
                              + utf8(c.structure) + utf8("；\n- expression 表达：") + utf8(c.expression);
        EXPECT_TRUE(t.system.contains(anchors));
        EXPECT_EQ(t.user, utf8("【素材要点】\n{{work}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}"));
        for (const QString &fragment :
             kCommonJsonFragments + kTranscriptFragments + kGradingFragments
                 + QStringList{utf8("【素材要点】"), utf8("【口述转写】"), utf8("【本地指标】"), utf8("内容单薄"),
                               utf8("issues"), utf8("不超过 25 字")})
            EXPECT_TRUE(t.system.contains(fragment)) << fragment.toStdString();
        const QString sample = sampleObject(t.system);
        EXPECT_EQ(topLevelKeys(sample), (QStringList{utf8("highlights"), utf8("issues"), utf8("coverage"),
                                                     utf8("structure"), utf8("expression"), utf8("suggestion")}));
        EXPECT_TRUE(placeholders(t.system).isEmpty());
    }
    EXPECT_NE(DefaultPrompts::speak(SpeakStyle::reportWork).system,
              DefaultPrompts::speak(SpeakStyle::reportReview).system);
}

/*
 * Holds the fixed tables for the kinds of talk and their styles: stored names, titles, target
 * lengths, hints and sample notes. Two functions link the enums: styles goes from a mode to its
 * styles and mode goes from a style back to its mode, so a new style must be entered in both. JSON
 * goes through the raw values in both directions, and reading finds only what allCases lists.
 */
#include "config/SpeakMode.h"

#include "util/RawValueEnum.h"

#include <QStringList>

namespace lark {

namespace speakMode {

const QList<SpeakMode> &allCases()
{
    static const QList<SpeakMode> all{SpeakMode::diary, SpeakMode::topic, SpeakMode::intro, SpeakMode::report};
    return all;
}

// These names are stored in JSON and also begin the intro and report keys of
// RecordMeta::diaryCompareKey, so changing one breaks reading and splits existing groups.
QString rawValue(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::diary: return QStringLiteral("diary");
    case SpeakMode::topic: return QStringLiteral("topic");
    case SpeakMode::intro: return QStringLiteral("intro");
    case SpeakMode::report: return QStringLiteral("report");
    }
    return {};
}

std::optional<SpeakMode> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QString title(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::diary: return QStringLiteral("日记模式");
    case SpeakMode::topic: return QStringLiteral("命题说话");
    case SpeakMode::intro: return QStringLiteral("自我介绍");
    case SpeakMode::report: return QStringLiteral("工作汇报");
    }
    return {};
}

// True for diary, intro and report. A mode added later also counts as using notes unless it is
// excluded here.
bool usesWork(SpeakMode mode)
{
    return mode != SpeakMode::topic;
}

// Must agree with speakStyle::mode: introInterview is listed under intro, and mode(introInterview)
// gives intro back.
QList<SpeakStyle> styles(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::intro: return {SpeakStyle::introNormal, SpeakStyle::introInterview};
    case SpeakMode::report: return {SpeakStyle::reportWork, SpeakStyle::reportReview};
    // These two have no styles, so the caller gets an empty list and must not expect a first
    // entry.
    case SpeakMode::diary:
    case SpeakMode::topic: return {};
    }
    return {};
}

QJsonValue toJson(SpeakMode mode)
{
    return rawValue(mode);
}

SpeakMode fromJson(const QJsonValue &v, QStringView key)
{
    return rawvalue::decode<SpeakMode>(v, key, fromRawValue);
}

} // namespace speakMode

namespace speakStyle {

// Keeps the styles of one mode together, in the same order as speakMode::styles.
const QList<SpeakStyle> &allCases()
{
    static const QList<SpeakStyle> all{SpeakStyle::introNormal, SpeakStyle::introInterview, SpeakStyle::reportWork,
                                       SpeakStyle::reportReview};
    return all;
}

QString rawValue(SpeakStyle style)
{
    switch (style) {
    case SpeakStyle::introNormal: return QStringLiteral("introNormal");
    case SpeakStyle::introInterview: return QStringLiteral("introInterview");
    case SpeakStyle::reportWork: return QStringLiteral("reportWork");
    case SpeakStyle::reportReview: return QStringLiteral("reportReview");
    }
    return {};
}

std::optional<SpeakStyle> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

// The intro titles are bare words that RecordMeta puts "自我介绍·" in front of. The report titles must
// also make sense alone, because RecordMeta::displayTitle puts them straight after the date.
QString title(SpeakStyle style)
{
    switch (style) {
    case SpeakStyle::introNormal: return QStringLiteral("普通");
    case SpeakStyle::introInterview: return QStringLiteral("面试");
    case SpeakStyle::reportWork: return QStringLiteral("工作汇报");
    case SpeakStyle::reportReview: return QStringLiteral("述职");
    }
    return {};
}

SpeakMode mode(SpeakStyle style)
{
    switch (style) {
    case SpeakStyle::introNormal:
    case SpeakStyle::introInterview: return SpeakMode::intro;
    case SpeakStyle::reportWork:
    case SpeakStyle::reportReview: return SpeakMode::report;
    }
    // The return type has no empty value, so a number outside the enum is treated as an intro.
    return SpeakMode::intro;
}

// The same lengths are written out in minutes in the hints, 60 seconds as "约 1 分钟" and 480 as "约 8
// 分钟", so a change here needs one there.
int seconds(SpeakStyle style)
{
    switch (style) {
    case SpeakStyle::introNormal: return 60;
    case SpeakStyle::introInterview: return 180;
    case SpeakStyle::reportWork: return 300;
    case SpeakStyle::reportReview: return 480;
    }
    return 0;
}

QString hint(SpeakStyle style)
{
    switch (style) {
    case SpeakStyle::introNormal:
        return QStringLiteral(
            "写下想介绍的几点：姓名、来自哪里、做什么工作、兴趣爱好、一两个让人记住你的特点。约 1 分钟。");
    case SpeakStyle::introInterview:
        // Adjacent literals join with nothing between them, so the space after "2-3" has to stay
        // inside the first one.
        return QStringLiteral("写下面试自我介绍的要点：应聘岗位、教育与工作背景、2-3 "
                              "个最匹配岗位的经历或成果（尽量带数字）、优势与求职动机。约 3 分钟。");
    case SpeakStyle::reportWork:
        return QStringLiteral("写下这次汇报的要点：目标与进度、已完成的事项与数据、遇到的问题和风险、下一步计划、需要的"
                              "支持。约 5 分钟。");
    case SpeakStyle::reportReview:
        return QStringLiteral("写下述职的要点：岗位职责、周期内的主要业绩与数据、关键项目与你的贡献、不足与反思、下一阶"
                              "段规划。约 8 分钟。");
    }
    return {};
}

// Each case fills the list with one entry per line of notes. Entries starting with "## " are
// Markdown headings and those with "- " are bullets; the plain introduction has bullets only.
QString example(SpeakStyle style)
{
    QStringList lines;
    switch (style) {
    case SpeakStyle::introNormal:
        lines = {QStringLiteral("- 我叫周岚，来自成都"), QStringLiteral("- 现在在一家互联网公司做产品经理，三年了"),
                 QStringLiteral("- 喜欢跑步和摄影，每个周末都会去公园跑 10 公里"),
                 QStringLiteral("- 一句话：喜欢把复杂的事情讲清楚")};
        // Without this break the next case would replace the list.
        break;
    case SpeakStyle::introInterview:
        lines = {QStringLiteral("## 应聘：后端开发工程师"),
                 QStringLiteral("- 背景：计算机专业本科，4 年后端经验，主要做电商订单与支付"),
                 QStringLiteral("- 成果 1：重构订单服务，接口响应从 800ms 降到 200ms"),
                 QStringLiteral("- 成果 2：带 3 人小组完成支付渠道接入，故障率下降 60%"),
                 QStringLiteral("- 优势：系统设计、排查线上问题、跨团队沟通"),
                 QStringLiteral("- 动机：想参与更大规模的高并发系统")};
        break;
    case SpeakStyle::reportWork:
        lines = {QStringLiteral("## 本月项目进展汇报"),
                 QStringLiteral("- 目标：月底前上线新版订单页"),
                 QStringLiteral("- 进度：前端 90%、接口联调完成；已完成 12 项需求，延期 1 项"),
                 QStringLiteral("- 问题：支付回调偶发超时，已定位到网关重试策略"),
                 QStringLiteral("- 下一步：下周三灰度发布，周五全量"),
                 QStringLiteral("- 需要支持：测试多派 1 人做回归")};
        break;
    case SpeakStyle::reportReview:
        lines = {QStringLiteral("## 2026 年度述职"),
                 QStringLiteral("- 职责：负责订单与支付两个核心服务的开发和稳定性"),
                 QStringLiteral("- 业绩：全年可用性 99.95%；重构订单服务，响应时间下降 70%"),
                 QStringLiteral("- 关键项目：支付渠道统一接入（主导）、大促压测（参与）"),
                 QStringLiteral("- 不足：文档沉淀不够，新人上手慢"),
                 QStringLiteral("- 明年规划：服务治理、监控告警体系、带 2 名新人")};
        break;
    }
    // The separator goes only between entries: the four lines of introNormal get three line feeds.
    // A value outside the enum leaves the list empty and gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

QJsonValue toJson(SpeakStyle style)
{
    return rawValue(style);
}

SpeakStyle fromJson(const QJsonValue &v, QStringView key)
{
    return rawvalue::decode<SpeakStyle>(v, key, fromRawValue);
}

} // namespace speakStyle

} // namespace lark

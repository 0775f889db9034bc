// Shots of the report panels: a full speech report and one with a missing
// score, a brief report, the word-use analysis of a spoken transcript (in
// its own card and bare), a clean analysis, and a report still being written.
#include "Shots.h"

#include "report/BriefReportPanel.h"
#include "report/LexiconPanel.h"
#include "report/ReportPanel.h"
#include "report/ReportPendingPanel.h"
#include "scoring/Lexicon.h"

#include <QVBoxLayout>
#include <limits>

using namespace lark;

namespace {

QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The panel on a page margin, at the top like in a result column.
QWidget *page(QWidget *panel)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(panel);
    layout->addStretch(1);
    return w;
}

SpeechReport speechReport()
{
    SpeechReport r;
    r.logic = {84.5, t("开头先点明了今天的主题，中间按时间顺序讲，最后有总结，主线清楚。")};
    r.directness = {69.6, t("“我觉得”“可能”出现了几次，观点可以说得更肯定。")};
    r.filler = {52, t("“然后”“就是”偏多，句子之间可以用停顿代替。")};
    r.density = {78, t("信息量适中。")};
    r.vocabulary = {91, t("“欣慰”“忐忑”用得准确，画面感强。")};
    r.highlights = {{t("那一刻我终于明白，坚持本身就是答案。"), t("收尾有力，把经历提升成了感悟。")},
                    {QString(), t("讲到细节时节奏放慢，听的人容易跟上。")}};
    r.focus = t("下次试着用“首先、其次、最后”把三件事分开讲，减少“然后”。");
    return r;
}

} // namespace

VOXLARK_SHOT("report-panel", QSize(680, 620))
{
    return page(new ReportPanel(speechReport()));
}

VOXLARK_SHOT("report-panel-missing-score", QSize(520, 420))
{
    SpeechReport r;
    r.logic = {std::numeric_limits<double>::quiet_NaN(), t("模型没有给出这一项的分数。")};
    r.directness = {100, QString()};
    r.filler = {0, t("几乎每句都有填充词。")};
    r.density = {54.9, QString()};
    r.vocabulary = {70, t("还可以。")};
    return page(new ReportPanel(r));
}

VOXLARK_SHOT("brief-report-panel", QSize(620, 900))
{
    BriefReport r;
    r.core = {88, t("抓住了“谁做了什么”。")};
    r.accuracy = {72, t("“大幅”原文没有，略有夸大。")};
    r.concise = {61, QString()};
    r.wording = {std::numeric_limits<double>::infinity(), t("动词可以更有力。")};
    r.revision = BriefReport::Revision{t("央行宣布下调存款准备金率"), t("去掉了铺垫，只留结果。")};
    r.thinking = {t("先找出谁做了什么"), t("再看结果和影响"), t("最后压缩成一句话")};
    r.methods = {{t("抓主干"), t("只留主语、谓语、宾语，修饰语能删就删。"), t("央行下调准备金率")},
                 {t("以果代因"), t("原因放不下时只说结果。"), QString()}};
    r.samples = {{t("央行下调准备金率释放流动性"), t("从政策本身")}, {t("降准为市场注入资金"), QString()}};
    r.focus = t("先说结果，再决定要不要说原因。");
    return page(new BriefReportPanel(r));
}

namespace {

const char *const spokenTranscript =
    "嗯，我觉得今天很开心。然后然后我们去了公园，嗯，就是就是很多人，大概有很多很多吧，我觉得挺好的，很开心。";

} // namespace

VOXLARK_SHOT("lexicon-panel", QSize(560, 300))
{
    return page(new LexiconPanel(Lexicon::analyze(t(spokenTranscript)), true));
}

VOXLARK_SHOT("lexicon-panel-bare", QSize(560, 280))
{
    return page(new LexiconPanel(Lexicon::analyze(t(spokenTranscript)), false));
}

VOXLARK_SHOT("lexicon-panel-clean", QSize(560, 120))
{
    return page(new LexiconPanel(Lexicon::analyze(t("今天上午我去图书馆借了三本书，下午在家读完了一本。")), true));
}

VOXLARK_SHOT("report-pending-waiting", QSize(560, 90))
{
    return page(new ReportPendingPanel());
}

VOXLARK_SHOT("report-pending-draft", QSize(560, 220))
{
    return page(new ReportPendingPanel(
        t("{\n  \"logic\": {\"score\": 82, \"comment\": \"开头点题，主线清楚\"},\n  \"directness\": {\"score\": 70, "
          "\"comment\": \"“我觉得”出现了三次，观点可以说得更肯定一些，这样听的人更容易抓住你的立场\"},\n  "
          "\"highlights\": [")));
}

// Article extraction on 2 MB pages: an ordinary article page, and hostile
// pages of the same size whose unclosed tags make a backtracking regular
// expression rescan the rest of the page from every tag. The hostile pages
// must cost about what the ordinary one does. Also passage picking on a long
// article text and on one where most attempts are rejected.
#include "content/HTMLText.h"
#include "content/PassagePicker.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype pageBytes = 2 * 1024 * 1024;

const QString sentence = QStringLiteral("今天有关部门发布了最新数据，经济运行总体平稳，就业形势保持稳定。");

QString normalPage()
{
    QString page = QStringLiteral("<html><head><script>var config = {a: 1};</script><style>p { margin: 0 }</style>"
                                  "</head><body><nav><a href=\"/\">首页</a></nav><article>");
    while (page.toUtf8().size() < pageBytes - 4096) {
        QString block;
        for (int i = 0; i < 100; ++i)
            block += QStringLiteral("<p class=\"text\">") + sentence + sentence + QStringLiteral("<br>")
                   + QStringLiteral("&ldquo;引用&rdquo;&nbsp;&#x4e2d;</p><div>广告</div>\n");
        page += block;
    }
    return page + QStringLiteral("</article><footer><p>版权所有</p></footer></body></html>");
}

// 100,000 "<p>" tags, none closed, with text between them: 2 MB.
QString unclosedParagraphs()
{
    QString page;
    const QString piece = QStringLiteral("<p>") + sentence.left(5) + QStringLiteral("abcd");
    for (int i = 0; i < 100000; ++i)
        page += piece;
    return page;
}

// 100,000 "<p" without any '>' at all.
QString bareTagOpeners()
{
    QString page;
    const QString piece = QStringLiteral("<p") + sentence.left(6);
    for (int i = 0; i < 100000; ++i)
        page += piece;
    return page;
}

// Unclosed script and article openers, the other two rescanning patterns.
QString unclosedScripts()
{
    QString page;
    const QString piece = QStringLiteral("<script>") + sentence.left(2) + QStringLiteral("<article>");
    while (page.toUtf8().size() < pageBytes)
        page += piece;
    return page;
}

void extract(benchmark::State &state, const QString &page)
{
    for (auto _ : state) {
        auto paragraphs = lark::HTMLText::articleParagraphs(page);
        auto text = lark::HTMLText::plain(page);
        benchmark::DoNotOptimize(paragraphs);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.toUtf8().size());
}

void BM_NormalPage(benchmark::State &state)
{
    extract(state, normalPage());
}
void BM_UnclosedParagraphs(benchmark::State &state)
{
    extract(state, unclosedParagraphs());
}
void BM_BareTagOpeners(benchmark::State &state)
{
    extract(state, bareTagOpeners());
}
void BM_UnclosedScripts(benchmark::State &state)
{
    extract(state, unclosedScripts());
}

// About 100,000 characters of article text.
QString longText(bool latinHeavy)
{
    QString text;
    int i = 0;
    while (text.size() < 100000) {
        // Every other sentence carries Latin letters enough to sink the
        // passage it starts, which forces the overlapping retries.
        if (latinHeavy && i % 2 == 0)
            text += QStringLiteral("据Reuters和AP报道称") + sentence;
        else
            text += sentence;
        if (++i % 8 == 0)
            text += u'\n';
    }
    return text;
}

void pick(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        auto passages = lark::PassagePicker::passages(text);
        benchmark::DoNotOptimize(passages);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * text.size());
}

void BM_PassagesLongText(benchmark::State &state)
{
    pick(state, longText(false));
}
void BM_PassagesMostlyRejected(benchmark::State &state)
{
    pick(state, longText(true));
}

} // namespace

BENCHMARK(BM_NormalPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTagOpeners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassagesLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassagesMostlyRejected)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

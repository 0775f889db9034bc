// JSON extraction runs on every model reply, twice per grading step at
// most. Figures: time per reply of 10 KB, 100 KB and 1 MB with prose before a
// fenced object, and the same object cut off inside a string (the repair
// path, which parses once more), up to 10 MB; and the "no JSON" error of a
// long reply without any object.
#include "llm/LLMJSON.h"

#include <benchmark/benchmark.h>

namespace {

QString reply(qsizetype bytes, bool cutOff)
{
    QString prose = QString::fromUtf8("这是模型在 JSON 之前写的说明文字。");
    QString text;
    while (text.size() * 3 < bytes / 2)
        text += prose;
    text += QStringLiteral("\n```json\n{\"missed_points\": [\"a\", \"b\"], \"suggestion\": \"");
    while (text.size() * 3 < bytes)
        text += QString::fromUtf8("建议内容，含有 {括号} 和 \\\"引号\\\"。");
    if (!cutOff)
        text += QStringLiteral("\", \"coverage\": 80}\n```\n后记");
    return text;
}

void extract(benchmark::State &state, bool cutOff)
{
    const QString text = reply(state.range(0), cutOff);
    for (auto _ : state) {
        auto bytes = lark::LLMJSON::extractObject(text);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ExtractComplete(benchmark::State &state)
{
    extract(state, false);
}
void BM_ExtractCutOff(benchmark::State &state)
{
    extract(state, true);
}

// A reply without any object: the error's preview looks at the start only.
void BM_NoJSONError(benchmark::State &state)
{
    QString text;
    const QString prose = QString::fromUtf8("这是一段没有任何对象的长回复。");
    while (text.size() * 3 < state.range(0))
        text += prose;
    for (auto _ : state) {
        auto bytes = lark::LLMJSON::extractObject(text);
        lark::LLMJSONError error = lark::LLMJSONError::noJSON(text);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ExtractComplete)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractCutOff)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoJSONError)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

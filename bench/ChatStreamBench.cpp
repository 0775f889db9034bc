// A streamed reply hands the whole text so far to the UI after every delta.
// Figure: parsing a stream of 8,192 deltas of one to three Chinese characters
// (CRLF endings, fed in 1,400-byte network reads), with a handler that only
// looks at the text it gets.
#include "llm/ChatWire.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray stream(int deltas)
{
    const char *pieces[] = {"中", "文字", "三个字"};
    QByteArray body;
    for (int i = 0; i < deltas; ++i)
        body += QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"") + pieces[i % 3] + "\"}}]}\r\n\r\n";
    body += "data: [DONE]\r\n\r\n";
    return body;
}

void BM_StreamParse(benchmark::State &state)
{
    const QByteArray body = stream(int(state.range(0)));
    qsizetype seen = 0;
    for (auto _ : state) {
        lark::chatwire::StreamParser parser([&seen](const QString &text) { seen += text.size(); });
        for (qsizetype from = 0; from < body.size(); from += 1400)
            if (!parser.feed(QByteArrayView(body).sliced(from, std::min<qsizetype>(1400, body.size() - from))))
                break;
        benchmark::DoNotOptimize(parser.finish());
    }
    benchmark::DoNotOptimize(seen);
    state.SetBytesProcessed(state.iterations() * body.size());
}

} // namespace

BENCHMARK(BM_StreamParse)->Arg(8192);
BENCHMARK_MAIN();

// The body of a streamed chat reply is outside input. The first byte of the
// input chooses how the rest is cut into network reads; the outcome must not
// depend on the cuts, and partial texts only ever grow.
#include "llm/ChatWire.h"
#include "llm/LLMError.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

struct Outcome {
    std::optional<QString> text;
    QStringList partials;
};

Outcome parse(const QByteArray &body, qsizetype piece)
{
    Outcome out;
    lark::chatwire::StreamParser parser([&out](const QString &partial) {
        if (!out.partials.isEmpty() && !partial.startsWith(out.partials.back()))
            std::abort();
        out.partials.append(partial);
    });
    for (qsizetype from = 0; from < body.size(); from += piece)
        if (!parser.feed(QByteArrayView(body).sliced(from, std::min(piece, body.size() - from))))
            break;
    try {
        out.text = parser.finish();
    } catch (const lark::LLMError &) {
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype piece = 1 + data[0] % 16;
    const Outcome whole = parse(body, body.size() + 1);
    const Outcome cut = parse(body, piece);
    if (whole.text != cut.text || whole.partials != cut.partials)
        std::abort();
    return 0;
}

// Outside text reaching the scoring helpers: bank pinyin against its passage,
// transcripts through the lexicon and the metrics, heard characters through
// the alignment, and the JSON forms of the analysis records.
#include "scoring/HypChar.h"
#include "scoring/Lexicon.h"
#include "scoring/PinyinText.h"
#include "scoring/ReadAloudScorer.h"
#include "scoring/SpeechMetrics.h"
#include "util/LarkError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString all = QString::fromUtf8(bytes);
    const qsizetype cut = all.indexOf(u'\n');
    const QString first = cut < 0 ? all : all.left(cut);
    const QString second = cut < 0 ? QString() : all.mid(cut + 1);

    lark::PinyinText::align(first, second);
    lark::Lexicon::segments(all);
    lark::SpeechMetrics(all, static_cast<double>(size) / 10.0).promptDescription();

    // Keep the table small: the alignment is quadratic by design.
    if (first.size() <= 200 && second.size() <= 200) {
        const auto heard = lark::HypChar::chars(lark::ASRUpdate{second, false, {}});
        lark::ReadAloudScorer::score(first, heard);
        lark::ReadAloudScorer::align(first, heard, true);
    }

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        try {
            lark::LexiconAnalysis::fromJson(doc.object()).promptDescription();
        } catch (const lark::LarkError &) {
        }
        try {
            lark::SpeechMetrics::fromJson(doc.object()).promptDescription();
        } catch (const lark::LarkError &) {
        }
    }
    return 0;
}

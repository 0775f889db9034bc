// Feeds arbitrary text to the graders as a model reply: the JSON object is
// taken out of it and decoded as every grader's record. Any input must give a
// record with finite scores in range that survives a save and reload
// unchanged, or an LLMJSONError, never a crash.
#include "evaluation/BriefReport.h"
#include "evaluation/DiaryEvaluation.h"
#include "evaluation/RetellEvaluation.h"
#include "evaluation/RetellExampleGenerator.h"
#include "evaluation/RetellGuide.h"
#include "evaluation/SpeechReport.h"
#include "llm/LLMJSON.h"
#include "util/LarkError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void checkScore(double score)
{
    // The finite test is needed beside the range: NaN compares false with both bounds, so the two
    // comparisons alone would let it pass.
    if (!std::isfinite(score) || score < 0 || score > 100)
        std::abort();
}

// Decodes the object as one record type, runs that type's check, then writes the record to JSON
// text and reads it back. A LarkError ends the attempt for this type alone, so the callers below
// still try the other types on the same bytes.
template <class Record, class Check>
void decodeAndReload(const QByteArray &bytes, Check check)
{
    try {
        const Record record = lark::LLMJSON::decode<Record>(bytes);
        check(record);
        // Saving through text, not handing the object straight back, puts the numbers and strings
        // through JSON writing and parsing as well.
        const QByteArray saved = QJsonDocument(record.toJson()).toJson();
        const Record again = Record::fromJson(QJsonDocument::fromJson(saved).object());
        if (!(again == record))
            std::abort();
    } catch (const lark::LarkError &) {
    }
}

void checkDimension(const lark::ReportDimension &d)
{
    checkScore(d.score);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // accept gets the raw reply before any object is taken out of it, so this part also runs on
    // input that holds no JSON at all.
    for (lark::RetellStructure s : lark::retellStructure::allCases()) {
        try {
            const auto example = lark::RetellExampleGenerator::accept(reply, s);
            if (example.text.isEmpty())
                std::abort();
        } catch (const lark::LarkError &) {
        }
    }

    const std::optional<QByteArray> bytes = lark::LLMJSON::extractObject(reply);
    if (!bytes)
        return 0;
    // The total goes through the same check as its parts, so a sum or average outside 0 to 100 is
    // caught too.
    decodeAndReload<lark::RetellEvaluation>(*bytes, [](const lark::RetellEvaluation &e) {
        for (double s : {e.coverage, e.accuracy, e.fluency, e.expression, e.total})
            checkScore(s);
    });
    decodeAndReload<lark::DiaryEvaluation>(*bytes, [](const lark::DiaryEvaluation &e) {
        for (double s : {e.coverage, e.structure, e.expression, e.total})
            checkScore(s);
    });
    decodeAndReload<lark::SpeechReport>(*bytes, [](const lark::SpeechReport &r) {
        for (const auto &d : r.dimensions())
            checkDimension(d.second);
    });
    decodeAndReload<lark::BriefReport>(*bytes, [](const lark::BriefReport &r) {
        for (const auto &d : r.dimensions())
            checkDimension(d.second);
        for (const auto &s : r.samples)
            if (s.charCount() < 1 || s.charCount() > lark::BriefReport::maxChars)
                std::abort();
    });
    decodeAndReload<lark::RetellGuide>(*bytes, [](const lark::RetellGuide &g) {
        // A guide without segments must be refused while decoding, as must one with more examples
        // than the limit; neither may come out as a record.
        if (g.segments.isEmpty() || g.examples.size() > lark::RetellGuide::maxExamples)
            std::abort();
    });
    return 0;
}

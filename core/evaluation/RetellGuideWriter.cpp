/*
 * Gets a guide for a passage from the model and accepts it only when its segments hold about as
 * many Chinese characters as the passage. The shorter generate() renders, asks and runs
 * checkCoverage, which takes its margin from tolerance(); the longer one calls it in a loop and
 * repeats after errors. Passage and template are taken by value so that they live in the coroutine
 * frame across each co_await.
 */
#include "evaluation/RetellGuideWriter.h"

#include "config/RetellMode.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMJSON.h"
#include "util/NetworkError.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace lark::RetellGuideWriter {

namespace {
constexpr int kGuideRetries = 1;
} // namespace

int tolerance(int passageChars)
{
    // Integer division would give 98 / 33 = 2, so short passages get a fixed 3; 99 / 33 = 3
    // carries on without a jump, and 330 characters allow 10 either way.
    return passageChars < 99 ? 3 : passageChars / 33;
}

void checkCoverage(const RetellGuide &guide, const QString &passage)
{
    const int passageChars = retellMode::charCount(passage);
    int segmentChars = 0;
    for (const RetellGuide::Segment &s : guide.segments)
        segmentChars += retellMode::charCount(s.text);
    if (std::abs(segmentChars - passageChars) > tolerance(passageChars))
        throw LLMJSONError::invalid(
            QStringLiteral("分段与原文不一致（原文 %1 字，分段共 %2 字），请重试").arg(passageChars).arg(segmentChars));
}

QCoro::Task<RetellGuide> generate(QString passage, PromptTemplate tmpl, LLMChatting &llm)
{
    const QHash<QString, QString> values{{QStringLiteral("original"), passage}};
    const PromptPair prompt = DefaultPrompts::render(tmpl, values);
    LLMChatting *model = &llm;
    const PartialHandler noPartial;
    RetellGuide guide = co_await LLMJSON::chat<RetellGuide>(prompt, model, kGuideRetries, noPartial);
    // Runs after the chat's own retry is over, so a mismatch is not asked again here; it leaves as
    // an exception.
    checkCoverage(guide, passage);
    co_return guide;
}

QCoro::Task<RetellGuide> generate(QString passage, PromptTemplate tmpl, LLMChatting &llm, int autoRetries,
                                  RetryHandler onRetry)
{
    const int repeats = std::max(autoRetries, 0);
    for (int done = 0;; ++done) {
        // No co_await may stand in a handler, so the error is kept (with its
        // own type) and dealt with after it.
        std::unique_ptr<LarkError> failure;
        try {
            co_return co_await generate(passage, tmpl, llm);
        } catch (const CancelledError &) {
            // Stands before the LarkError handler so that a cancellation is never kept as a
            // failure to repeat.
            throw;
        } catch (const LarkError &e) {
            failure.reset(e.clone());
        }
        // With autoRetries 2, done runs through 0, 1 and 2: three requests, two onRetry calls, and
        // the third error is raised.
        if (done == repeats)
            failure->raise();
        if (onRetry) {
            const int repeat = done + 1;
            co_await onRetry(repeat, *failure);
        }
    }
}

} // namespace lark::RetellGuideWriter

/*
 * Fills a prompt template with the talk and its reference text, sends it to the model and decodes
 * the reply as a DiaryEvaluation. The two public functions differ only in the placeholder their
 * first text fills; grade() does the rest.
 */
#include "evaluation/DiaryScorer.h"

#include "evaluation/PromptRender.h"
#include "llm/LLMJSON.h"

namespace lark::DiaryScorer {

namespace {

constexpr int kDiaryRetries = 1;

// The texts are taken by value so that they live in the coroutine's frame while it is suspended;
// only `llm` stays a reference to the caller's object.
QCoro::Task<DiaryEvaluation> grade(QString materialKey, QString material, QString transcript, SpeechMetrics metrics,
                                   PromptTemplate tmpl, LLMChatting &llm)
{
    const QHash<QString, QString> values{
        {materialKey, material},
        {QStringLiteral("transcript"), transcript},
        {QStringLiteral("metrics"), metrics.promptDescription()},
    };
    const PromptPair prompt = DefaultPrompts::render(tmpl, values);
    LLMChatting *model = &llm;
    const PartialHandler noPartial;
    co_return co_await LLMJSON::chat<DiaryEvaluation>(prompt, model, kDiaryRetries, noPartial);
}

} // namespace

QCoro::Task<DiaryEvaluation> evaluateWork(QString work, QString transcript, SpeechMetrics metrics, PromptTemplate tmpl,
                                          LLMChatting &llm)
{
    // The template has to use this same key: a {{topic}} in it would have no value here and reach
    // the model as written.
    const QString key = QStringLiteral("work");
    co_return co_await grade(key, work, transcript, metrics, tmpl, llm);
}

QCoro::Task<DiaryEvaluation> evaluateTopic(QString topic, QString transcript, SpeechMetrics metrics,
                                           PromptTemplate tmpl, LLMChatting &llm)
{
    const QString key = QStringLiteral("topic");
    co_return co_await grade(key, topic, transcript, metrics, tmpl, llm);
}

} // namespace lark::DiaryScorer

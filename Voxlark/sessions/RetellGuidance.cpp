/*
 * Keeps the guide and the example retellings of one current article and has a language model write
 * them. setPassage chooses the article and drops what belonged to another; loadGuide then takes
 * the guide from the cache or has it generated, and generateExample adds one example at a time.
 * Both coroutines note the article key before they wait and compare it afterwards, so a late
 * result does not land on a different article. The loading flags also serve as locks: a second
 * call of the same kind returns while its flag is up.
 */
#include "sessions/RetellGuidance.h"

#include "config/DefaultPrompts.h"
#include "evaluation/RetellExampleGenerator.h"
#include "evaluation/RetellGuideCache.h"
#include "evaluation/RetellGuider.h"
#include "llm/LLMClient.h"
#include "sessions/RetellTake.h"
#include "state/AppState.h"
#include "util/ErrorText.h"

#include <QNetworkAccessManager>

#include <algorithm>

namespace lark {

namespace {

// The retry handler has to return a task although it has nothing to wait for; this one is finished
// as soon as it is called.
QCoro::Task<void> nothingToAwait()
{
    co_return;
}

} // namespace

std::shared_ptr<RetellGuidance> RetellGuidance::create(AppState &app, Wanted wanted)
{
    // The deleter leaves the deletion to the event loop, because the last reference may be let go
    // by a coroutine of this very object that is still on the stack.
    return std::shared_ptr<RetellGuidance>(new RetellGuidance(app, std::move(wanted)),
                                           [](RetellGuidance *guidance) { guidance->deleteLater(); });
}

RetellGuidance::RetellGuidance(AppState &app, Wanted wanted)
    : m_app(app), m_wanted(std::move(wanted)), m_network(new QNetworkAccessManager(this))
{}

RetellGuidance::~RetellGuidance() = default;

// ---- Fields ------------------------------------------------------------------

void RetellGuidance::setGuide(std::optional<RetellGuide> guide)
{
    assign(m_guide, std::move(guide), Field::Guide);
}

void RetellGuidance::setGuideLoading(bool loading)
{
    assign(m_guideLoading, loading, Field::GuideLoading);
}

void RetellGuidance::setGuideError(std::optional<QString> error)
{
    assign(m_guideError, std::move(error), Field::GuideError);
}

void RetellGuidance::setGuideRetry(int retry)
{
    assign(m_guideRetry, retry, Field::GuideRetry);
}

void RetellGuidance::setGuideFailed(bool failed)
{
    assign(m_guideFailed, failed, Field::GuideFailed);
}

void RetellGuidance::setExamples(QList<RetellGuide::Example> examples)
{
    assign(m_examples, std::move(examples), Field::Examples);
}

void RetellGuidance::setExampleLoading(bool loading)
{
    assign(m_exampleLoading, loading, Field::ExampleLoading);
}

void RetellGuidance::setExampleError(std::optional<QString> error)
{
    assign(m_exampleError, std::move(error), Field::ExampleError);
}

void RetellGuidance::setExampleStructure(RetellStructure structure)
{
    assign(m_exampleStructure, structure, Field::ExampleStructure);
}

// ---- The passage -------------------------------------------------------------

bool RetellGuidance::sameArticle(const std::optional<QString> &key) const
{
    // Without a key or without a passage the answer is no, so two empty passages do not count as
    // the same article.
    return key && m_source && m_source->articleKey() == *key;
}

void RetellGuidance::clear()
{
    // A load under way keeps its flag: it ends by itself, and then loads the
    // new article's guide when one is wanted.
    setGuide(std::nullopt);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    setExamples({});
    setExampleError(std::nullopt);
}

void RetellGuidance::setPassage(const std::optional<NewsSource> &source)
{
    const std::optional<QString> key = source ? std::optional<QString>(source->articleKey()) : std::nullopt;
    // The comparison has to come before the assignment below: sameArticle reads m_source, and with
    // the new source already in place the old article's guide would pass for the new one's.
    if (!sameArticle(key))
        clear();
    m_source = source;
}

// ---- Guide and examples ------------------------------------------------------

QString RetellGuidance::guideCachePath(const QString &passage, const PromptTemplate &tmpl) const
{
    return RetellGuideCache(m_app.configStore().directory()).path(tmpl, passage);
}

QCoro::Task<void> RetellGuidance::loadGuide(bool force)
{
    // This reference lives in the coroutine frame and keeps the members valid across the waits
    // below, even when the owner lets go meanwhile.
    const std::shared_ptr<RetellGuidance> self = shared_from_this();
    if (!m_source || m_guideLoading)
        co_return;
    if (!force && m_guide)
        co_return;
    // The profile first: without one there is no guide, cached or not.
    const std::optional<LLMProfile> profile = m_app.config().profile(ModuleKind::retell);
    if (!profile) {
        setGuideError(RetellTake::noGuideProfileMessage);
        co_return;
    }
    const PromptTemplate tmpl = DefaultPrompts::retellGuide();
    const QString passage = m_source->passage;
    const RetellGuideCache cache(m_app.configStore().directory());
    // A forced load skips the cache only for reading; its result is saved further down like any
    // other.
    if (!force) {
        if (std::optional<RetellGuide> cached = cache.load(tmpl, passage)) {
            setGuide(std::move(cached));
            setGuideError(std::nullopt);
            co_return;
        }
    }

    // Raised before the first wait, so that a call made while this one is suspended returns at the
    // guard above, forced or not. The early returns before this point need not lower it.
    setGuideLoading(true);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    setGuideRetry(0);
    const std::optional<QString> key = m_source->articleKey();

    // Each failed attempt shows its error while the next one runs, as long
    // as the passage is still the one asked about.
    const std::weak_ptr<RetellGuidance> weak = weak_from_this();
    // The handler holds a weak reference, so a copy of it does not prolong this object's life, and
    // it compares the key because the passage may have changed between two attempts.
    const RetellGuider::RetryHandler onRetry = [weak, key](int repeat, const LarkError &error) {
        if (const std::shared_ptr<RetellGuidance> guidance = weak.lock()) {
            if (guidance->sameArticle(key)) {
                guidance->setGuideError(error.message());
                guidance->setGuideRetry(repeat);
            }
        }
        return nothingToAwait();
    };

    std::optional<RetellGuide> made;
    std::optional<QString> failure;
    try {
        LLMClient client(*profile, m_network);
        client.setLimits(m_app.services().chatLimits);
        QCoro::Task<RetellGuide> generating = RetellGuider::generate(passage, tmpl, client, 2, onRetry);
        RetellGuide guide = co_await std::move(generating);
        made = std::move(guide);
    } catch (const std::exception &) {
        // A co_await is not allowed inside a catch block, so the failure is only noted as text
        // here and dealt with below, where the restart can be awaited.
        failure = errorText(std::current_exception());
    }

    // Checked before looking at the outcome, so that the error of an abandoned article is dropped
    // just like its guide.
    if (!sameArticle(key)) {
        // Another passage was chosen meanwhile: this result belongs nowhere.
        QCoro::Task<void> restarting = restartGuideForNewArticle();
        co_await std::move(restarting);
        setGuideLoading(false);
        co_return;
    }
    if (made) {
        // Passes a copy, since the save below still reads made.
        setGuide(made);
        setGuideError(std::nullopt);
        try {
            cache.save(*made, tmpl, passage);
        } catch (const std::exception &) {
            // The guide is shown all the same; the next visit asks again.
        }
    } else {
        setGuideError(failure);
        setGuideRetry(0);
        setGuideFailed(true);
    }
    setGuideLoading(false);
}

QCoro::Task<void> RetellGuidance::restartGuideForNewArticle()
{
    const std::shared_ptr<RetellGuidance> self = shared_from_this();
    // The flag has to fall before loadGuide is called, which would otherwise return at its guard
    // without loading anything.
    setGuideLoading(false);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    // An empty std::function throws when called, hence the first test.
    if (m_wanted && m_wanted()) {
        // If the article changes once more during this load, the inner loadGuide restarts in its
        // turn: leaving A for B and then B for C ends with the guide of C.
        QCoro::Task<void> loading = loadGuide(false);
        co_await std::move(loading);
    }
}

QCoro::Task<void> RetellGuidance::generateExample()
{
    const std::shared_ptr<RetellGuidance> self = shared_from_this();
    if (!m_source || m_exampleLoading)
        co_return;
    const std::optional<LLMProfile> profile = m_app.config().profile(ModuleKind::retell);
    if (!profile) {
        setExampleError(RetellTake::noExampleProfileMessage);
        co_return;
    }
    setExampleLoading(true);
    setExampleError(std::nullopt);
    const std::optional<QString> key = m_source->articleKey();
    // Copied before the wait, so a structure chosen while the model writes applies to the next
    // example, not to this one.
    const RetellStructure structure = m_exampleStructure;
    const QString passage = m_source->passage;

    std::optional<RetellGuide::Example> made;
    std::optional<QString> failure;
    try {
        LLMClient client(*profile, m_network);
        client.setLimits(m_app.services().chatLimits);
        QCoro::Task<RetellGuide::Example> writing = RetellExampleGenerator::generate(passage, structure, client);
        RetellGuide::Example example = co_await std::move(writing);
        made = std::move(example);
    } catch (const std::exception &) {
        failure = errorText(std::current_exception());
    }

    // Unlike the guide, an example is not started again for the new article; lowering the flag
    // lets the next request through.
    if (!sameArticle(key)) {
        setExampleLoading(false);
        co_return;
    }
    if (made) {
        QList<RetellGuide::Example> examples = m_examples;
        // The match goes by the style the finished example carries. With styles X and Y in the
        // list, a new Y takes the old one's place and the count stays two, while a Z is appended
        // as the third.
        const auto same = std::find_if(examples.begin(), examples.end(),
                                       [&](const RetellGuide::Example &e) { return e.style == made->style; });
        if (same != examples.end())
            *same = *made;
        else
            examples.append(*made);
        setExamples(std::move(examples));
    } else {
        setExampleError(failure);
    }
    setExampleLoading(false);
}

} // namespace lark

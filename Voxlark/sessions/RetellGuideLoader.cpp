/*
 * Loads the guide for the current article, from the cache or from the language model, and collects
 * example retellings beside it. A change of article through setPassage clears the results but does
 * not stop a request that is already running. That request finds out by itself, by comparing the
 * key it noted at its start, and then discards its outcome; a guide load goes on to restart for
 * the new article if the owner's Wanted callback agrees. Guide and example have separate flags and
 * errors, so one of each can run at the same time over the shared network manager.
 */
#include "sessions/RetellGuideLoader.h"

#include "config/DefaultPrompts.h"
#include "evaluation/RetellExampleGenerator.h"
#include "evaluation/RetellGuideCache.h"
#include "evaluation/RetellGuideWriter.h"
#include "llm/LLMClient.h"
#include "sessions/RetellTake.h"
#include "state/AppState.h"
#include "util/ErrorText.h"

#include <QNetworkAccessManager>

#include <algorithm>

namespace lark {

namespace {

// Gives the retry handler the finished task it must return; no delay is added between attempts
// here.
QCoro::Task<void> nothingToAwait()
{
    co_return;
}

} // namespace

std::shared_ptr<RetellGuideLoader> RetellGuideLoader::create(AppState &app, Wanted wanted)
{
    // Built with new rather than std::make_shared, which takes no custom deleter and could not
    // reach the private constructor.
    return std::shared_ptr<RetellGuideLoader>(new RetellGuideLoader(app, std::move(wanted)),
                                              [](RetellGuideLoader *guideLoader) { guideLoader->deleteLater(); });
}

// As a child of this object the network manager is deleted with it, so it needs no delete of its
// own.
RetellGuideLoader::RetellGuideLoader(AppState &app, Wanted wanted)
    : m_app(app), m_wanted(std::move(wanted)), m_network(new QNetworkAccessManager(this))
{}

RetellGuideLoader::~RetellGuideLoader() = default;

// ---- Fields ------------------------------------------------------------------

void RetellGuideLoader::setGuide(std::optional<RetellGuide> guide)
{
    assign(m_guide, std::move(guide), Field::Guide);
}

void RetellGuideLoader::setGuideLoading(bool loading)
{
    assign(m_guideLoading, loading, Field::GuideLoading);
}

void RetellGuideLoader::setGuideError(std::optional<QString> error)
{
    assign(m_guideError, std::move(error), Field::GuideError);
}

void RetellGuideLoader::setGuideRetry(int retry)
{
    assign(m_guideRetry, retry, Field::GuideRetry);
}

void RetellGuideLoader::setGuideFailed(bool failed)
{
    assign(m_guideFailed, failed, Field::GuideFailed);
}

void RetellGuideLoader::setExamples(QList<RetellGuide::Example> examples)
{
    assign(m_examples, std::move(examples), Field::Examples);
}

void RetellGuideLoader::setExampleLoading(bool loading)
{
    assign(m_exampleLoading, loading, Field::ExampleLoading);
}

void RetellGuideLoader::setExampleError(std::optional<QString> error)
{
    assign(m_exampleError, std::move(error), Field::ExampleError);
}

void RetellGuideLoader::setExampleStructure(RetellStructure structure)
{
    assign(m_exampleStructure, structure, Field::ExampleStructure);
}

// ---- The passage -------------------------------------------------------------

bool RetellGuideLoader::sameArticle(const std::optional<QString> &key) const
{
    // The key is optional because setPassage also asks on behalf of no passage; that case compares
    // as different and so leads to clear().
    return key && m_source && m_source->articleKey() == *key;
}

// Only what was made for the old article goes. The chosen example structure stays, so the choice
// carries over to the next article.
void RetellGuideLoader::clear()
{
    // A load under way keeps its flag: it ends by itself, and then loads the
    // new article's guide when one is wanted.
    setGuide(std::nullopt);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    setExamples({});
    setExampleError(std::nullopt);
}

void RetellGuideLoader::setPassage(const std::optional<NewsSource> &source)
{
    const std::optional<QString> key = source ? std::optional<QString>(source->articleKey()) : std::nullopt;
    if (!sameArticle(key))
        clear();
    // Stored even when the article is the same, so later loads read the passage from the newest
    // source.
    m_source = source;
}

// ---- Guide and examples ------------------------------------------------------

QString RetellGuideLoader::guideCachePath(const QString &passage, const PromptTemplate &tmpl) const
{
    // Uses the same directory as loadGuide, so the path names the file that load reads and saves
    // for this template and passage.
    return RetellGuideCache(m_app.configStore().directory()).path(tmpl, passage);
}

QCoro::Task<void> RetellGuideLoader::loadGuide(bool force)
{
    const std::shared_ptr<RetellGuideLoader> self = shared_from_this();
    // Also holds for a forced load: force overrides a guide that is present, not a load that is
    // running.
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
    // Template and passage are copied here and used for the lookup, the request and the save
    // alike, so the guide is filed under exactly the text it was made from.
    const PromptTemplate tmpl = DefaultPrompts::retellGuide();
    const QString passage = m_source->passage;
    const RetellGuideCache cache(m_app.configStore().directory());
    if (!force) {
        if (std::optional<RetellGuide> cached = cache.load(tmpl, passage)) {
            setGuide(std::move(cached));
            setGuideError(std::nullopt);
            co_return;
        }
    }

    setGuideLoading(true);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    setGuideRetry(0);
    // Noted before the wait, during which setPassage may replace m_source.
    const std::optional<QString> key = m_source->articleKey();

    // Each failed attempt shows its error while the next one runs, as long
    // as the passage is still the one asked about.
    const std::weak_ptr<RetellGuideLoader> weak = weak_from_this();
    const RetellGuideWriter::RetryHandler onRetry = [weak, key](int repeat, const LarkError &error) {
        if (const std::shared_ptr<RetellGuideLoader> guideLoader = weak.lock()) {
            if (guideLoader->sameArticle(key)) {
                guideLoader->setGuideError(error.message());
                // When two attempts fail and the third succeeds, guideRetry() goes from 0 to 1 to
                // 2, with the error of the latest failure shown until the guide arrives.
                guideLoader->setGuideRetry(repeat);
            }
        }
        return nothingToAwait();
    };

    std::optional<RetellGuide> made;
    std::optional<QString> failure;
    // The client is created inside the try as well, so an exception from setting it up ends in
    // guideError() like one from the request.
    try {
        LLMClient client(*profile, m_network);
        client.setLimits(m_app.services().chatLimits);
        QCoro::Task<RetellGuide> generating = RetellGuideWriter::generate(passage, tmpl, client, 2, onRetry);
        RetellGuide guide = co_await std::move(generating);
        made = std::move(guide);
    } catch (const std::exception &) {
        failure = errorText(std::current_exception());
    }

    if (!sameArticle(key)) {
        // Another passage was chosen meanwhile: this result belongs nowhere.
        QCoro::Task<void> restarting = restartGuideForNewArticle();
        co_await std::move(restarting);
        setGuideLoading(false);
        co_return;
    }
    // From here on either made or failure is set, and the passage is still the one the load began
    // with.
    if (made) {
        setGuide(made);
        setGuideError(std::nullopt);
        try {
            cache.save(*made, tmpl, passage);
        } catch (const std::exception &) {
            // The guide is shown all the same; the next visit asks again.
        }
    } else {
        // Reached once the retries are used up. The failed flag tells this final error from one
        // shown while another attempt is still running.
        setGuideError(failure);
        setGuideRetry(0);
        setGuideFailed(true);
    }
    // Lowered last, so that whoever reacts to the end of loading finds the guide or the error
    // already in place.
    setGuideLoading(false);
}

QCoro::Task<void> RetellGuideLoader::restartGuideForNewArticle()
{
    const std::shared_ptr<RetellGuideLoader> self = shared_from_this();
    // loadGuide returns at once while this flag is up, so it has to be lowered before the call
    // below.
    setGuideLoading(false);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    if (m_wanted && m_wanted()) {
        // Not forced, so a cached guide of the new article is shown without a request. With no
        // passage set, the call returns at its first guard.
        QCoro::Task<void> loading = loadGuide(false);
        co_await std::move(loading);
    }
}

QCoro::Task<void> RetellGuideLoader::generateExample()
{
    const std::shared_ptr<RetellGuideLoader> self = shared_from_this();
    if (!m_source || m_exampleLoading)
        co_return;
    const std::optional<LLMProfile> profile = m_app.config().profile(ModuleKind::retell);
    if (!profile) {
        setExampleError(RetellTake::noExampleProfileMessage);
        co_return;
    }
    // Stays up until each of the exits below lowers it; one that did not would block every later
    // example.
    setExampleLoading(true);
    setExampleError(std::nullopt);
    const std::optional<QString> key = m_source->articleKey();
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

    // The outcome is dropped, error included, and no new example is begun: examples are made on
    // request only.
    if (!sameArticle(key)) {
        setExampleLoading(false);
        co_return;
    }
    if (made) {
        // Works on a copy and hands over the whole list, so the change goes through the setter
        // like that of any other field.
        QList<RetellGuide::Example> examples = m_examples;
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

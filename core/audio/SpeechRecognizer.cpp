#include "audio/SpeechRecognizer.h"

#include "util/SerialQueue.h"

#include <QCoroFuture>

namespace lark {

SpeechRecognizer::SpeechRecognizer()
    : SpeechRecognizer([](const ASRModel &model, const RecognizerOptions &options) {
          return std::make_unique<SherpaRecognizer>(model, options);
      })
{}

SpeechRecognizer::SpeechRecognizer(Factory factory)
    : m_factory(std::move(factory)), m_state(std::make_shared<State>()),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("emberline.asr")))
{}

SpeechRecognizer::~SpeechRecognizer()
{
    // Let the queued jobs finish while the state is still there, then drop
    // the callback and the recogniser (and with it every library handle).
    m_queue.reset();
}

QString SpeechRecognizer::cacheKey(const ASRModel &model, const RecognizerOptions &options)
{
    // The folder is length-prefixed too, so no folder name can imitate the
    // options that follow it.
    return QString::number(model.directory.size()) + u':' + model.directory + QLatin1Char('|') + options.describe();
}

QCoro::Task<void> SpeechRecognizer::prepare(ASRModel model, RecognizerOptions options)
{
    // The job is built in its own statement: GCC 12 mishandles temporaries
    // with destructors inside a co_await expression.
    QFuture<void> done =
        m_queue->submit([state = m_state, factory = m_factory, key = cacheKey(model, options), model, options] {
            if (state->recognizer && state->loadedKey == key) {
                state->recognizer->resetStream();
                return;
            }
            // Release the old model before loading the new one, so two models
            // never need memory at once.
            state->recognizer.reset();
            state->loadedKey.reset();
            state->recognizer = factory(model, options);
            state->loadedKey = key;
        });
    co_await done;
}

void SpeechRecognizer::begin(UpdateHandler onUpdate)
{
    m_queue->post([state = m_state, onUpdate = std::move(onUpdate)]() mutable {
        if (state->recognizer)
            state->recognizer->resetStream();
        state->onUpdate = std::move(onUpdate);
    });
}

void SpeechRecognizer::feed(std::vector<float> samples)
{
    m_queue->post([state = m_state, samples = std::move(samples)] {
        if (!state->recognizer || !state->onUpdate)
            return;
        if (std::optional<ASRUpdate> u = state->recognizer->accept(samples))
            state->onUpdate(*u);
    });
}

QCoro::Task<ASRUpdate> SpeechRecognizer::endDetailed()
{
    QFuture<ASRUpdate> last = m_queue->submit([state = m_state] {
        state->onUpdate = nullptr;
        if (!state->recognizer)
            return ASRUpdate{QString(), true, {}};
        return state->recognizer->finish();
    });
    co_return co_await last;
}

QCoro::Task<QString> SpeechRecognizer::end()
{
    const ASRUpdate last = co_await endDetailed();
    co_return last.text;
}

void SpeechRecognizer::unload()
{
    m_queue->post([state = m_state] {
        state->recognizer.reset();
        state->loadedKey.reset();
    });
}

std::optional<ASRModel> SpeechRecognizer::currentModel() const
{
    std::optional<ASRModel> out;
    m_queue->sync([state = m_state, &out] {
        if (state->recognizer)
            out = state->recognizer->model();
    });
    return out;
}

} // namespace lark

/*
 * Turns sentences into timed steps and plays them back through an engine driven by the amount of
 * audio fed, not by its content. ScriptedRecognition holds the script and the load log under one
 * mutex; its factory makes engines that copy the script at each stream reset. accept() then hands
 * out due steps, and finish() closes whatever utterance is still open.
 */
#include "support/ScriptedRecognizer.h"

#include <QTextBoundaryFinder>

namespace lark::test {

namespace {

QStringList characters(const QString &text)
{
    QStringList out;
    // Splits on grapheme boundaries, so a surrogate pair or a letter with combining marks stays
    // one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return out;
}

} // namespace

QList<TimedToken> evenTokens(const QString &text, double from, double to)
{
    const QStringList chars = characters(text);
    QList<TimedToken> tokens;
    // Two characters from 0 to 1.0 give a step of 0.5 and tokens at 0 and 0.5; `to` itself is
    // never a token time. The empty case avoids dividing by zero.
    const double step = chars.isEmpty() ? 0 : (to - from) / double(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i)
        tokens.append(TimedToken{chars[i], from + step * double(i)});
    return tokens;
}

RecognitionScript RecognitionScript::reading(const QStringList &sentences, double start, double perCharacter)
{
    RecognitionScript script;
    double t = start;
    for (const QString &sentence : sentences) {
        const QStringList chars = characters(sentence);
        QString sofar;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            sofar += chars[i];
            // Time advances before the step is added and runs on across sentences. With the
            // defaults, a two-character sentence gives a partial at 0.75 and a final at 1.0, and
            // the next sentence's first step comes at 1.25.
            t += perCharacter;
            const bool last = i + 1 == chars.size();
            script.steps.append(ScriptStep{t, sofar, last});
        }
    }
    return script;
}

QStringList RecognitionScript::finalTexts() const
{
    QStringList out;
    for (const ScriptStep &step : steps)
        if (step.isFinal)
            out.append(step.text);
    return out;
}

class ScriptedRecognition::Engine final : public RecognitionEngine {
public:
    Engine(ASRModel model, ScriptedRecognition *owner) : m_model(std::move(model)), m_owner(owner) { resetStream(); }

    std::optional<ASRUpdate> accept(std::span<const float> samples) override
    {
        m_fed += static_cast<qint64>(samples.size());
        if (m_next >= m_script.steps.size())
            return std::nullopt;
        const ScriptStep &step = m_script.steps[m_next];
        // Converts the step's time to samples at 16 kHz: a step at 0.75 s is due once 12000
        // samples are in. One call gives out at most one step, so when a large chunk passes
        // several, the rest wait for later calls.
        if (step.at * 16000.0 > double(m_fed))
            return std::nullopt;
        ++m_next;
        ASRUpdate update{step.text, step.isFinal, evenTokens(step.text, m_utteranceStart, step.at)};
        if (step.isFinal) {
            // Moved only after the update's tokens are built, because they span from the previous
            // final to this one.
            m_utteranceStart = step.at;
            m_open.reset();
        } else {
            m_open = update;
        }
        return update;
    }

    ASRUpdate finish() override
    {
        // With no open utterance the result is an empty final; otherwise the last partial is
        // repeated, tokens included, and marked final.
        ASRUpdate last{QString(), true, {}};
        if (m_open) {
            last = *m_open;
            last.isFinal = true;
        }
        resetStream();
        return last;
    }

    void resetStream() override
    {
        // Takes a copy, so setScript() during a take has no effect until the next reset.
        m_script = m_owner->script();
        m_fed = 0;
        m_next = 0;
        m_utteranceStart = 0;
        m_open.reset();
    }

    const ASRModel &model() const override { return m_model; }

private:
    ASRModel m_model;
    ScriptedRecognition *m_owner;
    RecognitionScript m_script;
    qint64 m_fed = 0;
    qsizetype m_next = 0;
    double m_utteranceStart = 0;
    std::optional<ASRUpdate> m_open;
};

void ScriptedRecognition::setScript(RecognitionScript script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

RecognitionScript ScriptedRecognition::script() const
{
    std::lock_guard lock(m_mutex);
    return m_script;
}

SpeechRecognizer::Factory ScriptedRecognition::factory()
{
    return [this](const ASRModel &model, const RecognizerOptions &options) -> std::unique_ptr<RecognitionEngine> {
        {
            // The lock must be released before the engine is made: its constructor calls script(),
            // which takes the same non-recursive mutex and would deadlock.
            std::lock_guard lock(m_mutex);
            m_loads.append(Load{model.name, options});
        }
        return std::make_unique<Engine>(model, this);
    };
}

std::unique_ptr<SpeechRecognizer> ScriptedRecognition::makeRecognizer()
{
    return std::make_unique<SpeechRecognizer>(factory());
}

QList<ScriptedRecognition::Load> ScriptedRecognition::loads() const
{
    std::lock_guard lock(m_mutex);
    return m_loads;
}

} // namespace lark::test

/*
 * Decides whether a finished take is worth keeping and builds the texts and metadata stored or
 * shown with it. The functions keep no state. RetellSession::stop() joins the recognised pieces
 * with transcript(), passes the result to refusal(), and calls keptMeta() only when no reason
 * comes back.
 */
#include "sessions/RetellTake.h"

#include "util/Text.h"

#include <QStringList>

namespace lark::RetellTake {

std::optional<QString> refusal(double durationSeconds, const QString &transcript, RetellMode mode)
{
    // Length is tested first, so a take that is both short and nearly silent is reported as too
    // short. Exactly minimumSeconds passes.
    if (durationSeconds < minimumSeconds)
        return tooShortMessage;
    if (retellMode::charCount(transcript) < retellMode::minChars(mode))
        return tooLittleSpeechMessage;
    return std::nullopt;
}

QString scoreFailedMessage(const QString &description)
{
    return text::withSentence(scoreFailedPrefix + description, scoreFailedSuffix);
}

QString transcript(const QList<ASRUpdate> &updates)
{
    QStringList texts;
    texts.reserve(updates.size());
    for (const ASRUpdate &update : updates)
        texts.append(update.text);
    return texts.join(QLatin1Char('\n'));
}

RecordMeta keptMeta(RecordMeta meta, double durationSeconds, const NewsSource &source, RetellMode mode,
                    const std::optional<QString> &asrModel)
{
    // Fields not set here, such as the id and date, keep the values of the opened attempt.
    meta.durationSeconds = durationSeconds;
    meta.source = source;
    meta.retellMode = mode;
    meta.asrModel = asrModel;
    return meta;
}

QString customTitle(const QString &title, const QString &text)
{
    const QString given = text::trimmed(title);
    if (!given.isEmpty())
        return given;
    const QString body = text::trimmed(text);
    // A carriage return and line feed make an empty line between them, which
    // is skipped like any other empty line.
    QString line;
    for (const QChar c : body) {
        if (text::isLineBreak(c.unicode())) {
            if (!line.isEmpty())
                break;
            continue;
        }
        line.append(c);
    }
    // Counted in graphemes, so an emoji made of several code units is one character and is not cut
    // in half. A line of 25 gives its first 20, a line of 8 all 8.
    const QStringList characters = text::graphemes(line);
    return characters.mid(0, 20).join(QString());
}

} // namespace lark::RetellTake

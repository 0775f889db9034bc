#pragma once
// "meta.json" of a record folder: which module, when, in which mode, on which
// text, with which models and with what scores an attempt was made.
#include "config/ModuleKind.h"
#include "config/NewsSource.h"
#include "config/RetellMode.h"
#include "config/SpeakMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace lark {

struct RecordMeta {
    qint64 schemaVersion = 1;
    QString id; // the name of the record folder
    ModuleKind module = ModuleKind::readAloud;
    QDateTime date; // start of the take; stored in UTC with whole seconds
    QString language = QStringLiteral("zh");
    std::optional<QString> parentID; // retell begun from a read-aloud attempt
    std::optional<RetellMode> retellMode;
    std::optional<SpeakMode> speakMode;
    std::optional<SpeakStyle> speakStyle;
    std::optional<QString> topic;
    double durationSeconds = 0;
    std::optional<double> totalScore;
    QMap<QString, double> subScores;
    std::optional<NewsSource> source;
    std::optional<QString> asrModel;
    std::optional<QString> scoringEngine;
    std::optional<QString> gopModel;
    std::optional<QString> llmModel;
    std::optional<QString> promptHash;

    // A new attempt: every other field at its default.
    RecordMeta(QString id, ModuleKind module, QDateTime date) : id(std::move(id)), module(module), date(std::move(date))
    {}

    bool operator==(const RecordMeta &) const = default;

    // The key under which comparable spoken-practice attempts are grouped;
    // none for the other modules.
    std::optional<QString> diaryCompareKey() const;
    // The title of such a group.
    QString compareTitle() const;
    // The title of one attempt in lists; the date's day is taken in the zone.
    QString displayTitle(const QTimeZone &zone) const;

    // Writes the always-present fields and each optional only when it holds a
    // value. EncodeError for a number that is not finite.
    QJsonObject toJson() const;
    QByteArray encode() const;

    // Strict: the seven always-written keys are required with their types;
    // optionals may be missing or null but must have the right type when
    // present; unknown keys are ignored; a date with a fractional second or an
    // unknown mode is an error. DecodeError for any of these.
    static RecordMeta fromJson(const QJsonObject &o);
    static RecordMeta decode(const QByteArray &bytes);
};

size_t qHash(const RecordMeta &m, size_t seed = 0) noexcept;

} // namespace lark

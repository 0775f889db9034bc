#pragma once
// What the record detail reads from an attempt's folder besides its
// metadata. Missing, unreadable or undecodable files leave their field
// empty; nothing here fails.
#include "config/CharScore.h"
#include "config/RecordEntry.h"
#include "evaluation/BriefReport.h"
#include "evaluation/DiaryEvaluation.h"
#include "evaluation/RetellEvaluation.h"
#include "evaluation/SpeechReport.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace lark {

struct DetailContent {
    QString transcript;
    QString work;
    std::optional<QString> polished;
    QList<CharScore> chars;
    std::optional<RetellEvaluation> retell;
    std::optional<DiaryEvaluation> diary;
    std::optional<SpeechReport> report;
    std::optional<BriefReport> briefReport;

    // Reads the files the record's module keeps, through a store over the
    // user's folder.
    static DetailContent load(const RecordEntry &entry, const QString &userFolder,
                              const QTimeZone &zone = QTimeZone::systemTimeZone());
};

} // namespace lark

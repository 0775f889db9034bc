#pragma once
// The one formatting of scores, averages, durations and sizes on screen.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace lark::ScoreText {
bool isShowable(double value);
double clamped(double value);
QString format(double value);
QString formatOptional(std::optional<double> value);
QString duration(double seconds);
QString bytes(qint64 size);
} // namespace lark::ScoreText

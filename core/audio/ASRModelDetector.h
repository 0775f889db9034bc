#pragma once
// Finds installed speech models by their file names alone.
#include "audio/ASRModel.h"

#include <QList>
#include <QStringList>

namespace lark::ASRModelDetector {

inline const QString vadFileName = QStringLiteral("silero_vad.onnx");

// The model in this folder; ASRModelError when it is not one.
ASRModel detect(const QString &directory);

// The models in root itself and in its visible immediate subfolders, in
// natural order by name (case ignored, digit runs by value); never fails.
QList<ASRModel> scan(const QString &root);

// Natural order: letter case ignored, runs of digits compared by value.
int naturalCompare(const QString &a, const QString &b);

// The first name with the prefix, preferring (or avoiding) the ".int8."
// variant; names keep the caller's order.
std::optional<QString> pick(const QStringList &names, const QString &prefix, bool preferInt8);

} // namespace lark::ASRModelDetector

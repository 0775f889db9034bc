#pragma once
// Cuts an article's text into passages for reading aloud and retelling: whole
// sentences, mostly Chinese, free of links and page furniture, between the
// minimum and maximum length of the options.
#include "content/PassageOptions.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace lark::PassagePicker {

// The seven characters that end a sentence: 。！？；!?… (built once, shared).
const QSet<QString> &sentenceEnd();
bool isSentenceEnd(const QString &character);

// The sentences of a text in order: every line break ends a sentence, and each
// sentence-end character ends one (a run of end marks gives one sentence per
// further mark). Sentences are trimmed of spaces and tabs; empty ones dropped.
QStringList sentences(const QString &text);

// Whether a sentence may appear in a passage: no address, no page furniture
// (copyright, editor, "read more", ...), and at least half CJK characters.
bool isReadable(const QString &sentence);

// The share (0 to 1) of the text's characters that are ASCII letters or
// digits; 0 for an empty text.
double latinDigitRatio(const QString &text);

// The passages of a text in text order, possibly none.
QStringList passages(const QString &text, const PassageOptions &options = {});

} // namespace lark::PassagePicker

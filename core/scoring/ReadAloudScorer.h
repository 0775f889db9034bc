#pragma once
// Scores a read-aloud take character by character without an acoustic model,
// and summarises character scores into a total, completeness, accuracy,
// fluency and reading speed. Pure functions, callable from any thread.
#include "scoring/HypChar.h"
#include "scoring/ReadAloudAligner.h"
#include "scoring/ReadAloudResult.h"

namespace lark::ReadAloudScorer {

// Aligns the heard characters with the passage (see ReadAloudAligner). The
// live view, which aligns again after every update, keeps a ReadAloudAligner
// instead and gets the same results far cheaper.
ReadAloudAlignment align(const QString &reference, const QList<HypChar> &hyp, bool openEnd);

// The result holds `chars` unchanged and `extra` as its extraCount.
ReadAloudResult summarize(const QList<CharScore> &chars, qint64 extra);

// summarize applied to the closed-end alignment.
ReadAloudResult score(const QString &reference, const QList<HypChar> &hyp);

} // namespace lark::ReadAloudScorer

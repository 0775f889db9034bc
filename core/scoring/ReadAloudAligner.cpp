/*
 * Scores a passage against heard characters with an edit-distance table: one row per Chinese
 * character of the passage, one column per heard character. align keeps the columns of the
 * unchanged prefix, has computeColumn add the rest from left to right, and traceBack then walks
 * the stored decisions from the end to pair characters and score them. Characters and their
 * toneless syllables become integer ids first, so filling a cell compares numbers, not strings.
 * Column j reads column j − 1, which is why ensureColumn must run before new columns are added.
 */
#include "scoring/ReadAloudAligner.h"

#include "scoring/Pinyin.h"
#include "util/Chars.h"
#include "util/Text.h"

#include <algorithm>
#include <cmath>

namespace lark {

namespace {

// Distances are sums of 0, 0.35, 0.8 and 1, so values that differ at all
// differ by far more than this; it only absorbs rounding.
constexpr double kTolerance = 1e-9;

// Which way the trace goes back from a cell, tried in this order.
enum : uint8_t { kMatch = 0, kMissed = 1, kExtra = 2 };

// Distance columns kept besides the most recent ones: every kCheckpoint-th,
// so that a revision reaching further back than kWindow heard characters
// restarts from at most kCheckpoint − 1 columns before the change.
constexpr qsizetype kCheckpoint = 64;
constexpr qsizetype kWindow = 64;

// A heard character without a time ends the matched character's span at the
// next heard character that has one; the last timed one lasts this long.
constexpr double kLastCharSeconds = 0.25;

} // namespace

ReadAloudAligner::ReadAloudAligner(const QString &reference)
    : m_reference(reference), m_chars(text::graphemes(reference))
{
    // Slot 0 is a filler in both lists, so index i is table row i and row 0 stands for no passage
    // character yet.
    m_refChar.push_back(0);
    m_refSyl.push_back(0);
    for (qsizetype g = 0; g < m_chars.size(); ++g) {
        if (!Chars::isCJK(m_chars[g]))
            continue;
        m_cjkIndex.push_back(g);
        const int id = internCharacter(m_chars[g]);
        m_refChar.push_back(id);
        m_refSyl.push_back(m_charSyllable[id]);
    }
    m_n = static_cast<qsizetype>(m_cjkIndex.size());
    // The passage's syllables were interned first, so they are 0…count − 1
    // and index the substitution rows directly.
    m_refSyllables = static_cast<int>(m_syllables.size());
    // Rows 0 to n take 2 bits each, rounded up to whole bytes: 3 characters give 4 cells in 1
    // byte, 4 characters need 2 bytes.
    m_backStride = static_cast<size_t>(m_n + 1 + 3) / 4;

    std::vector<double> first(static_cast<size_t>(m_n) + 1);
    for (qsizetype i = 0; i <= m_n; ++i)
        first[i] = static_cast<double>(i);
    m_cols.push_back(std::move(first));
    m_back.assign(m_backStride, 0);
}

// The id is the character's index in m_charSyllable, so the map entry and the push_back have to
// stay paired.
int ReadAloudAligner::internCharacter(const QString &character)
{
    const auto it = m_charIds.constFind(character);
    if (it != m_charIds.constEnd())
        return it.value();
    const int id = static_cast<int>(m_charSyllable.size());
    m_charIds.insert(character, id);
    m_charSyllable.push_back(internSyllable(Pinyin::toneless(character)));
    return id;
}

int ReadAloudAligner::internSyllable(const QString &syllable)
{
    const auto it = m_syllableIds.constFind(syllable);
    if (it != m_syllableIds.constEnd())
        return it.value();
    const int id = static_cast<int>(m_syllables.size());
    m_syllableIds.insert(syllable, id);
    m_syllables.append(syllable);
    return id;
}

// Built on the first use of a heard syllable and then kept, since the passage syllables it is
// compared with are fixed. Each row sits behind a unique_ptr, so a returned reference survives a
// later resize of m_rows.
const ReadAloudAligner::SyllableRow &ReadAloudAligner::rowFor(int syllable)
{
    if (m_rows.size() <= static_cast<size_t>(syllable))
        m_rows.resize(static_cast<size_t>(syllable) + 1);
    auto &slot = m_rows[syllable];
    if (!slot) {
        slot = std::make_unique<SyllableRow>();
        slot->cost.resize(m_refSyllables);
        slot->similarity.resize(m_refSyllables);
        for (int s = 0; s < m_refSyllables; ++s) {
            if (s == syllable) {
                slot->cost[s] = 0.35;
                slot->similarity[s] = 1;
            } else {
                // For zong against zhong one edit over five letters gives 0.8 and a cost of 0.8;
                // ma against ni gives 0 and the full cost of 1.
                const double sim = Pinyin::similarity(m_syllables[s], m_syllables[syllable]);
                slot->cost[s] = sim >= 0.5 ? 0.8 : 1;
                slot->similarity[s] = sim;
            }
        }
    }
    return *slot;
}

void ReadAloudAligner::truncateTo(qsizetype columns)
{
    m_heard.resize(columns);
    m_heardChar.resize(columns + 1);
    m_heardSyl.resize(columns + 1);
    m_cols.resize(columns + 1);
    m_back.resize((columns + 1) * m_backStride);
}

void ReadAloudAligner::ensureColumn(qsizetype j)
{
    if (!m_cols[j].empty())
        return;
    // After a single pass over 200 heard characters column 100 is gone, so a revision from there
    // walks back to 64 and rebuilds 65 to 100.
    qsizetype from = j;
    while (m_cols[from].empty())
        --from; // column 0 is always kept
    for (qsizetype k = from + 1; k <= j; ++k)
        computeColumn(k);
    // The rebuilt columns may lie before the cursor; if it stayed put, dropOldColumns would pass
    // them over and they would stay in memory.
    m_dropCursor = std::min(m_dropCursor, from + 1);
}

void ReadAloudAligner::computeColumn(qsizetype j)
{
    const std::vector<double> &prev = m_cols[j - 1];
    std::vector<double> &cur = m_cols[j];
    if (cur.empty() && !m_spare.empty()) {
        cur = std::move(m_spare.back());
        m_spare.pop_back();
    }
    cur.resize(static_cast<size_t>(m_n) + 1);
    const int heardChar = m_heardChar[j];
    const double *cost = rowFor(m_heardSyl[j]).cost.data();
    uint8_t *back = m_back.data() + j * m_backStride;
    std::fill(back, back + m_backStride, 0);

    cur[0] = static_cast<double>(j);
    // With 中国 as the passage and 中 heard, column 0 holds 0, 1, 2 and column 1 becomes 1, 0, 1: row
    // 1 matches for free, row 2 is cheapest as missed.
    for (qsizetype i = 1; i <= m_n; ++i) {
        const double sub = m_refChar[i] == heardChar ? 0.0 : cost[m_refSyl[i]];
        const double match = prev[i - 1] + sub;
        const double missed = cur[i - 1] + 1;
        const double extra = prev[i] + 1;
        const double v = std::min(match, std::min(extra, missed));
        cur[i] = v;
        // Equal sums added up in another order can differ in their last bits; the tolerance makes
        // them ties, so match still wins over missed and missed over extra.
        const uint8_t way = std::fabs(v - match) < kTolerance  ? kMatch
                          : std::fabs(v - missed) < kTolerance ? kMissed
                                                               : kExtra;
        back[i >> 2] |= static_cast<uint8_t>(way << ((i & 3) << 1));
    }
    ++m_columnsComputed;
}

void ReadAloudAligner::dropOldColumns()
{
    const qsizetype keepFrom = m_heard.size() - kWindow;
    for (qsizetype j = m_dropCursor; j < keepFrom; ++j) {
        // An empty vector marks a dropped column. A kept one holds at least row 0, so the mark is
        // unambiguous even for a passage without Chinese characters.
        if (j % kCheckpoint != 0 && !m_cols[j].empty()) {
            // The buffer serves the next column to be computed.
            if (m_spare.size() < 2)
                m_spare.push_back(std::move(m_cols[j]));
            std::vector<double>().swap(m_cols[j]);
        }
    }
    m_dropCursor = std::max(m_dropCursor, keepFrom);
}

uint8_t ReadAloudAligner::decision(qsizetype i, qsizetype j) const
{
    // With nothing heard, the remaining passage characters can only be missed; this also keeps the
    // trace from stepping to a negative column.
    if (j == 0)
        return kMissed;
    return (m_back[j * m_backStride + (i >> 2)] >> ((i & 3) << 1)) & 3;
}

const ReadAloudAlignment &ReadAloudAligner::align(const QList<HypChar> &hyp, bool openEnd)
{
    if (m_hasResult && openEnd == m_lastOpenEnd && hyp == m_lastHyp)
        return m_result;

    qsizetype prefix = 0;
    const qsizetype shared = std::min(m_heard.size(), hyp.size());
    // Only the characters are compared, so an update that changes just times or openEnd keeps the
    // whole table and repeats only the trace.
    while (prefix < shared && m_heard[prefix] == hyp[prefix].character)
        ++prefix;
    truncateTo(prefix);
    ensureColumn(prefix);

    const qsizetype m = hyp.size();
    m_back.resize((m + 1) * m_backStride);
    m_cols.resize(m + 1);
    for (qsizetype j = prefix + 1; j <= m; ++j) {
        const QString &h = hyp[j - 1].character;
        const int id = internCharacter(h);
        m_heard.append(h);
        m_heardChar.push_back(id);
        m_heardSyl.push_back(m_charSyllable[id]);
        computeColumn(j);
        dropOldColumns();
    }
    dropOldColumns();

    m_result = traceBack(hyp, openEnd);
    m_lastHyp = hyp;
    m_lastOpenEnd = openEnd;
    m_hasResult = true;
    return m_result;
}

ReadAloudAlignment ReadAloudAligner::traceBack(const QList<HypChar> &hyp, bool openEnd) const
{
    const qsizetype n = m_n;
    const qsizetype m = hyp.size();

    qsizetype end = n;
    if (openEnd) {
        // The best place to have stopped; on equal distances the furthest.
        const std::vector<double> &last = m_cols[m];
        // With nothing heard the distances are 0, 1, 2 and so on, so the end is row 0 and the
        // Chinese characters are pending; with the closed end they are missed instead.
        end = 0;
        for (qsizetype i = 1; i <= n; ++i)
            if (last[i] <= last[end])
                end = i;
    }

    std::vector<qsizetype> heardOf(static_cast<size_t>(n) + 1, -1); // 0-based heard index
    qint64 extra = 0;
    qsizetype i = end;
    qsizetype j = m;
    while (i > 0) {
        switch (decision(i, j)) {
        case kMatch:
            heardOf[i] = j - 1;
            --i;
            --j;
            break;
        case kMissed: --i; break;
        default:
            ++extra;
            --j;
            break;
        }
    }
    // Heard characters still left when the trace reaches row 0 are extra too; for a passage
    // without Chinese characters that is everything heard.
    extra += j;

    // The time at which the next timed heard character (matched or extra)
    // begins, for the end of each matched span.
    std::vector<std::optional<double>> nextTime(static_cast<size_t>(m) + 1);
    // For times 1.0, none and 1.6 the first span ends at 1.6 and the last one at 1.85.
    for (qsizetype k = m - 1; k >= 0; --k)
        nextTime[k] = hyp[k].time ? hyp[k].time : nextTime[k + 1];

    ReadAloudAlignment out;
    out.extra = extra;
    out.chars.reserve(m_chars.size());
    qsizetype row = 0;
    for (qsizetype g = 0; g < m_chars.size(); ++g) {
        const QString &c = m_chars[g];
        if (row >= n || m_cjkIndex[row] != g) {
            out.chars.append(CharScore(c, 100, CharStatus::skipped));
            continue;
        }
        ++row;
        if (row > end) {
            out.chars.append(CharScore(c, 0, CharStatus::pending));
            continue;
        }
        const qsizetype k = heardOf[row];
        if (k < 0) {
            out.chars.append(CharScore(c, 0, CharStatus::missed));
            continue;
        }
        std::optional<double> start;
        std::optional<double> stop;
        if (const auto t = hyp[k].time) {
            start = *t;
            stop = nextTime[k + 1] ? *nextTime[k + 1] : *t + kLastCharSeconds;
        }
        const int heardChar = m_heardChar[k + 1];
        if (heardChar == m_refChar[row]) {
            out.chars.append(CharScore(c, 100, CharStatus::ok, start, stop));
            continue;
        }
        // computeColumn has built a row for each heard syllable, so m_rows[heardSyl] exists here.
        // Hearing zong for zhong scores 25 + 35 × 0.8 = 53.
        const int refSyl = m_refSyl[row];
        const int heardSyl = m_heardSyl[k + 1];
        // Same syllable in another tone or character: 70; otherwise 25 to 60
        // by how alike the spellings are.
        const double score = refSyl == heardSyl ? 70.0 : 25.0 + 35.0 * m_rows[heardSyl]->similarity[refSyl];
        out.chars.append(CharScore(c, score, CharStatus::substituted, start, stop));
    }
    return out;
}

size_t ReadAloudAligner::tableBytes() const
{
    size_t bytes = m_back.capacity();
    for (const auto &col : m_spare)
        bytes += col.capacity() * sizeof(double);
    for (const auto &col : m_cols)
        bytes += col.capacity() * sizeof(double);
    return bytes;
}

} // namespace lark

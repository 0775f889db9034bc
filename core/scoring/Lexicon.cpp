/*
 * Cuts a text at its habit words and counts them. match() walks the graphemes and takes the
 * longest dictionary word at each position, segments() turns lone 然后 and 就是 back into plain text
 * and joins neighbouring plain runs, and analyze() counts what is left and derives the density.
 * The word tables and the dictionary are local statics, built on first use and only read
 * afterwards, so concurrent calls need no lock. The dictionary is built from the table functions,
 * which therefore must not call match().
 */
#include "scoring/Lexicon.h"

#include "util/Chars.h"
#include "util/Text.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

namespace lark::Lexicon {

namespace {

QStringList words(const char16_t *const *list, qsizetype n)
{
    QStringList out;
    for (qsizetype i = 0; i < n; ++i)
        out.append(QString::fromUtf16(list[i]));
    return out;
}

// The matching dictionary: one lookup table per word length, longest length
// first. No word occurs twice, so at each position at most one word of a
// given length can match and trying lengths from the longest down finds the
// same word as walking a longest-first word list.
struct Dictionary {
    // Lengths count graphemes, not UTF-16 units, to agree with the steps match() takes through the
    // text.
    QList<qsizetype> lengths;             // descending
    QList<QHash<QString, Kind>> byLength; // indexed by length
};

const Dictionary &dictionary()
{
    static const Dictionary d = [] {
        Dictionary out;
        auto add = [&out](const QString &word, Kind kind) {
            const qsizetype len = text::graphemeCount(word);
            if (out.byLength.size() <= len)
                out.byLength.resize(len + 1);
            // Lookups use the NFC form, so table words must be in NFC to be found. A word listed
            // under two kinds would keep only the kind added last.
            out.byLength[len].insert(word, kind);
            if (!out.lengths.contains(len))
                out.lengths.append(len);
        };
        for (const QString &w : fillerWords())
            add(w, Kind::filler);
        for (const QString &w : hedgeWords())
            add(w, Kind::hedge);
        for (const VagueEntry &e : vagueToPrecise())
            add(e.word, Kind::vague);
        std::sort(out.lengths.begin(), out.lengths.end(), std::greater<>());
        return out;
    }();
    return d;
}

bool isRepeatOnlyFiller(const QString &word)
{
    return word == u"然后" || word == u"就是";
}

// Plain text made only of spaces, punctuation and symbols: no Chinese
// character, letter or number (judged by the first scalar of each character).
bool isGapText(const QString &text)
{
    for (const QString &g : text::graphemes(text)) {
        if (Chars::isCJK(g))
            return false;
        const auto c = static_cast<UChar32>(text::firstScalar(g));
        // The numeric type is tested as well because digits and signs such as ½ are not
        // alphabetic.
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            return false;
    }
    return true;
}

// The bounds test here and in isSameFiller() lets isRepeated() probe up to two runs either way
// without checks of its own.
bool isGap(const QList<Run> &runs, qsizetype i)
{
    return i >= 0 && i < runs.size() && !runs[i].kind && isGapText(runs[i].text);
}

bool isSameFiller(const QList<Run> &runs, qsizetype i, const QString &word)
{
    return i >= 0 && i < runs.size() && runs[i].kind == Kind::filler && runs[i].text == word;
}

// Looks for the same filler on either side, directly or across one gap: both words in 然后，然后 are
// repeated, neither in 然后我然后. One gap is enough to look across, since match() gathers adjoining
// plain characters into one run. It needs the raw runs, before any filler has been turned into
// plain text.
bool isRepeated(const QList<Run> &runs, qsizetype i)
{
    const QString &w = runs[i].text;
    return isSameFiller(runs, i + 1, w) || (isGap(runs, i + 1) && isSameFiller(runs, i + 2, w))
        || isSameFiller(runs, i - 1, w) || (isGap(runs, i - 1) && isSameFiller(runs, i - 2, w));
}

QList<Run> match(const QString &text)
{
    const Dictionary &dict = dictionary();
    const QStringList c = text::graphemes(text);
    const qsizetype n = c.size();
    QList<Run> raw;
    QString plain;
    qsizetype i = 0;
    while (i < n) {
        std::optional<Run> found;
        for (qsizetype len : dict.lengths) {
            // Shorter lengths come later in the list and may still fit, so the search goes on.
            if (i + len > n)
                continue;
            QString candidate;
            for (qsizetype k = i; k < i + len; ++k)
                candidate += c[k];
            // Canonically equivalent spellings match too.
            const QHash<QString, Kind> &table = dict.byLength.at(len);
            // In 我觉得很好 the three-character hedge 我觉得 is found at the start before any shorter word
            // is tried, so the vague word 觉得 inside it is not counted; 很好 follows as a vague word.
            const auto it = table.constFind(text::nfc(candidate));
            if (it != table.constEnd()) {
                // Takes the table's spelling, so that equivalent spellings are counted under one
                // key.
                found = Run{it.key(), it.value()};
                i += len;
                break;
            }
        }
        if (found) {
            // Plain text gathered so far goes out before the word, which keeps the runs in text
            // order.
            if (!plain.isEmpty())
                raw.append(Run{plain, std::nullopt});
            plain.clear();
            raw.append(*found);
        } else {
            plain += c[i];
            ++i;
        }
    }
    if (!plain.isEmpty())
        raw.append(Run{plain, std::nullopt});
    return raw;
}

} // namespace

const QStringList &fillerWords()
{
    static const char16_t *const list[] = {u"嗯",   u"啊",     u"呃",   u"额",    u"那个",   u"就是",
                                           u"然后", u"这个",   u"对吧", u"是吧",  u"你知道", u"怎么说呢",
                                           u"反正", u"基本上", u"总之", u"所以说"};
    static const QStringList w = words(list, std::size(list));
    return w;
}

const QStringList &hedgeWords()
{
    static const char16_t *const list[] = {u"可能", u"也许",   u"大概",   u"应该", u"我觉得",     u"好像",     u"似乎",
                                           u"或许", u"不一定", u"差不多", u"算是", u"某种程度上", u"一般来说", u"感觉"};
    static const QStringList w = words(list, std::size(list));
    return w;
}

const QList<VagueEntry> &vagueToPrecise()
{
    static const QList<VagueEntry> table = [] {
        struct Row {
            const char16_t *word;
            const char16_t *alternatives[6];
        };
        static const Row rows[] = {
            {u"开心", {u"欣喜", u"雀跃", u"兴奋", u"欣慰", u"畅快", u"满足"}},
            {u"难过", {u"心酸", u"失落", u"委屈", u"心疼", u"沮丧", u"低落"}},
            {u"害怕", {u"恐惧", u"焦虑", u"不安", u"慌张", u"胆怯", u"忐忑"}},
            {u"生气", {u"愤怒", u"恼火", u"窝火", u"气愤", u"不满", u"暴躁"}},
            {u"不舒服", {u"压抑", u"烦躁", u"憋屈", u"窒息", u"煎熬", u"疲惫"}},
            {u"很好", {u"出色", u"精彩", u"优秀", u"惊艳", u"完美", u"理想"}},
            {u"很多", {u"大量", u"海量", u"充裕", u"丰富", u"密集", u"可观"}},
            {u"很快", {u"迅速", u"飞速", u"立刻", u"瞬间", u"即刻", u"火速"}},
            {u"很大", {u"巨大", u"庞大", u"显著", u"惊人", u"可观", u"壮观"}},
            {u"很小", {u"微小", u"细微", u"轻微", u"渺小", u"微不足道", u"些许"}},
            {u"好看", {u"精致", u"优雅", u"绚丽", u"惊艳", u"别致", u"夺目"}},
            {u"不好", {u"糟糕", u"恶劣", u"拙劣", u"不堪", u"惨淡", u"低劣"}},
            {u"喜欢", {u"热爱", u"痴迷", u"着迷", u"钟爱", u"倾心", u"沉醉"}},
            {u"讨厌", {u"厌恶", u"反感", u"排斥", u"憎恨", u"鄙视", u"嫌弃"}},
            {u"觉得", {u"认为", u"判断", u"确信", u"推断", u"意识到", u"发现"}},
            {u"想想", {u"反思", u"回顾", u"审视", u"复盘", u"琢磨", u"斟酌"}},
        };
        QList<VagueEntry> out;
        for (const Row &r : rows)
            out.append(VagueEntry{QString::fromUtf16(r.word), words(r.alternatives, 6)});
        // Six entries are read from each row, so a row must fill all its places.
        return out;
    }();
    return table;
}

// Compares exactly, without normalising; analyze() passes words that already have the table's
// spelling.
QStringList alternatives(const QString &vagueWord)
{
    for (const VagueEntry &e : vagueToPrecise())
        if (e.word == vagueWord)
            return e.alternatives;
    return {};
}

QList<Run> segments(const QString &text)
{
    const QList<Run> raw = match(text);
    QList<Run> out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const Run &r = raw[i];
        // In 然后我走了 the lone 然后 becomes plain and the rest is appended to it, leaving a single run.
        // The neighbours are looked up in raw, as out has already merged some of them.
        const bool plain = !r.kind || (r.kind == Kind::filler && isRepeatOnlyFiller(r.text) && !isRepeated(raw, i));
        if (!plain) {
            out.append(r);
        } else if (!out.isEmpty() && !out.last().kind) {
            out.last().text += r.text;
        } else {
            out.append(Run{r.text, std::nullopt});
        }
    }
    return out;
}

LexiconAnalysis analyze(const QString &text)
{
    LexiconAnalysis a;
    a.charCount = Chars::countCJK(text);
    QMap<QString, qint64> vagueCounts;
    for (const Run &r : segments(text)) {
        if (!r.kind)
            continue;
        switch (*r.kind) {
        case Kind::filler: ++a.fillers[r.text]; break;
        case Kind::hedge: ++a.hedges[r.text]; break;
        case Kind::vague: ++vagueCounts[r.text]; break;
        }
    }

    // Only fillers and hedges lower the density; vague words do not. Ten Chinese characters with
    // 那个 twice have 2 × 2 covered, which leaves a density of 60.
    qint64 covered = 0;
    for (const auto *counts : {&a.fillers, &a.hedges})
        for (auto it = counts->cbegin(); it != counts->cend(); ++it)
            covered += text::graphemeCount(it.key()) * it.value();
    // A text without Chinese characters, the empty one included, gets full density instead of a
    // division by zero.
    if (a.charCount == 0) {
        a.density = 100;
    } else {
        const double share =
            static_cast<double>(std::max<qint64>(a.charCount - covered, 0)) / static_cast<double>(a.charCount) * 100.0;
        a.density = static_cast<qint64>(std::round(share));
    }

    for (auto it = vagueCounts.cbegin(); it != vagueCounts.cend(); ++it)
        a.vague.append(LexiconAnalysis::VagueHit{it.key(), it.value(), alternatives(it.key())});
    // Most frequent first, with ties in code point order, so the same text gives the same list
    // each time.
    std::stable_sort(a.vague.begin(), a.vague.end(), [](const auto &x, const auto &y) {
        if (x.count != y.count)
            return x.count > y.count;
        return lexicon::codePointLess(x.word, y.word);
    });
    return a;
}

} // namespace lark::Lexicon

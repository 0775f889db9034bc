#include "scoring/Pinyin.h"

#include "util/Text.h"

#include <QHash>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <vector>

namespace lark::Pinyin {

namespace {

// The memo: never evicted, alive for the whole process. The lock is held only
// for the lookup and the store, never while transliterating.
struct Memo {
    std::mutex lock;
    QHash<QString, QString> cache;
};

Memo &memo()
{
    static Memo m;
    return m;
}

std::atomic<quint64> transforms{0};

// ICU transliterators are not safe for concurrent use of one instance, so the
// pair is guarded by its own mutex (separate from the memo's, which stays free
// while a transform runs).
class Transforms {
public:
    Transforms()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_hanLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_hanLatin.reset();
        status = U_ZERO_ERROR;
        m_strip.reset(
            icu::Transliterator::createInstance("NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_strip.reset();
    }

    // The Latin transliteration without diacritics; empty when either step
    // yields nothing.
    QString run(const QString &character)
    {
        std::lock_guard guard(m_lock);
        icu::UnicodeString u(reinterpret_cast<const char16_t *>(character.utf16()),
                             static_cast<int32_t>(character.size()));
        if (m_hanLatin)
            m_hanLatin->transliterate(u);
        if (u.isEmpty())
            return {};
        if (m_strip)
            m_strip->transliterate(u);
        return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
    }

private:
    std::mutex m_lock;
    std::unique_ptr<icu::Transliterator> m_hanLatin;
    std::unique_ptr<icu::Transliterator> m_strip;
};

Transforms &transformsInstance()
{
    static Transforms t;
    return t;
}

QString compute(const QString &character)
{
    transforms.fetch_add(1, std::memory_order_relaxed);
    const QString latin = transformsInstance().run(character);
    if (latin.isEmpty())
        return character;
    return latin.toLower();
}

} // namespace

QString toneless(const QString &character)
{
    Memo &m = memo();
    {
        std::lock_guard guard(m.lock);
        const auto it = m.cache.constFind(character);
        if (it != m.cache.constEnd())
            return it.value();
    }
    QString result = compute(character);
    {
        std::lock_guard guard(m.lock);
        m.cache.insert(character, result);
    }
    return result;
}

namespace {

// Printable ASCII: every code unit is a character of its own (a line break
// pair would be one character, so control codes are excluded).
bool isPlainAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Levenshtein distance with unit costs, one row of the table at a time.
template <class Seq>
qsizetype distance(const Seq &x, const Seq &y)
{
    std::vector<qsizetype> row(static_cast<size_t>(y.size()) + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const qsizetype above = row[j];
            const qsizetype cost = x[i - 1] == y[j - 1] ? 0 : 1;
            row[j] = std::min({row[j - 1] + 1, above + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[y.size()];
}

} // namespace

double similarity(const QString &a, const QString &b)
{
    if (a == b)
        return 1;
    qsizetype d = 0;
    qsizetype longer = 0;
    // Toneless syllables are plain ASCII, where characters are code units;
    // that path skips the character segmentation the alignment would
    // otherwise pay for on every new pair of syllables.
    if (isPlainAscii(a) && isPlainAscii(b)) {
        if (a.isEmpty() || b.isEmpty())
            return 0;
        d = distance(QStringView(a), QStringView(b));
        longer = std::max(a.size(), b.size());
    } else {
        const QStringList x = text::graphemes(a);
        const QStringList y = text::graphemes(b);
        if (x.isEmpty() || y.isEmpty())
            return 0;
        d = distance(x, y);
        longer = std::max(x.size(), y.size());
    }
    return 1.0 - static_cast<double>(d) / static_cast<double>(longer);
}

void warmUp()
{
    transformsInstance();
}

quint64 transformCount()
{
    return transforms.load(std::memory_order_relaxed);
}

} // namespace lark::Pinyin

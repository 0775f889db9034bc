#include "storage/HistoryIndexFile.h"

#include "util/FileOps.h"
#include "util/LarkError.h"
#include "util/RegularFile.h"

#include <cmath>
#include <cstring>

namespace lark::historyIndexFile {
namespace {

// The file begins with these four bytes and the version of the form below.
// Any change of the form, or of what a record holds, raises the version, and
// an index of another version is read as none.
constexpr char kIndexMagic[4] = {'V', 'X', 'R', 'I'};
constexpr quint32 kIndexVersion = 2;
constexpr quint8 kNoCase = 0xff;

// Numbers are written in the machine's order: the index is remade on any
// machine that cannot read it.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

class IndexWriter {
public:
    QByteArray out;

    void u8(quint8 v) { out.append(char(v)); }
    void u32(quint32 v) { raw(&v, sizeof v); }
    void i64(qint64 v) { raw(&v, sizeof v); }
    void f64(double v) { raw(&v, sizeof v); }
    void bytes(QByteArrayView b)
    {
        u32(quint32(b.size()));
        out.append(b);
    }
    void string(const QString &s)
    {
        u32(quint32(s.size()));
        raw(s.constData(), size_t(s.size()) * sizeof(QChar));
    }
    void optString(const std::optional<QString> &s)
    {
        u8(s ? 1 : 0);
        if (s)
            string(*s);
    }
    template <class E>
    void optEnum(const std::optional<E> &e)
    {
        u8(e ? quint8(*e) : kNoCase);
    }

private:
    void raw(const void *p, size_t n) { out.append(static_cast<const char *>(p), qsizetype(n)); }
};

[[noreturn]] void indexDamaged()
{
    throw DecodeError(QStringLiteral("历史记录的索引已损坏"));
}

class IndexReader {
public:
    explicit IndexReader(QByteArrayView in) : m_in(in) {}

    bool atEnd() const { return m_pos == m_in.size(); }
    quint8 u8() { return quint8(*take(1)); }
    quint32 u32() { return fixed<quint32>(); }
    qint64 i64() { return fixed<qint64>(); }
    double f64()
    {
        const double v = fixed<double>();
        if (!std::isfinite(v))
            indexDamaged();
        return v;
    }
    QByteArrayView bytes()
    {
        const quint32 n = u32();
        return QByteArrayView(take(n), qsizetype(n));
    }
    QString string()
    {
        const quint32 n = u32();
        const char *p = take(qint64(n) * qint64(sizeof(QChar)));
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * sizeof(QChar));
        return s;
    }
    std::optional<QString> optString()
    {
        switch (u8()) {
        case 0: return std::nullopt;
        case 1: return string();
        default: indexDamaged();
        }
    }
    // An enum written as its place among the cases.
    template <class E>
    E oneOf(const QList<E> &cases)
    {
        const quint8 v = u8();
        if (v >= cases.size() || quint8(cases[v]) != v)
            indexDamaged();
        return cases[v];
    }
    template <class E>
    std::optional<E> optOneOf(const QList<E> &cases)
    {
        if (m_pos < m_in.size() && quint8(m_in[m_pos]) == kNoCase) {
            ++m_pos;
            return std::nullopt;
        }
        return oneOf(cases);
    }

private:
    const char *take(qint64 n)
    {
        if (n < 0 || n > m_in.size() - m_pos)
            indexDamaged();
        const char *p = m_in.data() + m_pos;
        m_pos += qsizetype(n);
        return p;
    }
    template <class T>
    T fixed()
    {
        T v;
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
};

// Each enum is written as its place among its cases, so the cases must be
// listed in declaration order.
template <class E>
bool declarationOrder(const QList<E> &cases)
{
    for (qsizetype i = 0; i < cases.size(); ++i)
        if (qsizetype(cases[i]) != i)
            return false;
    return true;
}

void writeStamp(IndexWriter &w, const Stamp &s)
{
    w.i64(s.size);
    w.i64(s.inode);
    w.i64(s.device);
    w.i64(s.modifiedNs);
    w.i64(s.changedNs);
}

Stamp readStamp(IndexReader &r)
{
    Stamp s;
    s.size = r.i64();
    s.inode = r.i64();
    s.device = r.i64();
    s.modifiedNs = r.i64();
    s.changedNs = r.i64();
    return s;
}

// Every field of a record: a field added to RecordMeta must be added here
// (and kIndexVersion raised). The size check below is the reminder.
static_assert(sizeof(RecordMeta) == 464, "a field of RecordMeta changed: update the index's form and its version");

void writeMeta(IndexWriter &w, const RecordMeta &m)
{
    w.i64(m.schemaVersion);
    w.string(m.id);
    w.u8(quint8(m.module));
    w.i64(m.date.toSecsSinceEpoch());
    w.string(m.language);
    w.optString(m.parentID);
    w.optEnum(m.retellMode);
    w.optEnum(m.speakMode);
    w.optEnum(m.speakStyle);
    w.optString(m.topic);
    w.f64(m.durationSeconds);
    w.u8(m.totalScore ? 1 : 0);
    if (m.totalScore)
        w.f64(*m.totalScore);
    w.u32(quint32(m.subScores.size()));
    for (auto it = m.subScores.cbegin(); it != m.subScores.cend(); ++it) {
        w.string(it.key());
        w.f64(it.value());
    }
    w.u8(m.source ? 1 : 0);
    if (m.source) {
        w.string(m.source->title);
        w.string(m.source->link);
        w.string(m.source->passage);
        w.optString(m.source->audioURL);
    }
    w.optString(m.asrModel);
    w.optString(m.scoringEngine);
    w.optString(m.gopModel);
    w.optString(m.llmModel);
    w.optString(m.promptHash);
}

RecordMeta readMeta(IndexReader &r)
{
    const qint64 schemaVersion = r.i64();
    QString id = r.string();
    const ModuleKind module = r.oneOf(moduleKind::allCases());
    // As a record's own date is read: whole seconds in UTC.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(r.i64(), Qt::UTC);
    if (!date.isValid())
        indexDamaged();
    RecordMeta m(std::move(id), module, date);
    m.schemaVersion = schemaVersion;
    m.language = r.string();
    m.parentID = r.optString();
    m.retellMode = r.optOneOf(retellMode::allCases());
    m.speakMode = r.optOneOf(speakMode::allCases());
    m.speakStyle = r.optOneOf(speakStyle::allCases());
    m.topic = r.optString();
    m.durationSeconds = r.f64();
    switch (r.u8()) {
    case 0: break;
    case 1: m.totalScore = r.f64(); break;
    default: indexDamaged();
    }
    const quint32 scores = r.u32();
    for (quint32 i = 0; i < scores; ++i) {
        QString key = r.string();
        m.subScores.insert(std::move(key), r.f64());
    }
    if (m.subScores.size() != qsizetype(scores))
        indexDamaged();
    switch (r.u8()) {
    case 0: break;
    case 1: {
        NewsSource s;
        s.title = r.string();
        s.link = r.string();
        s.passage = r.string();
        s.audioURL = r.optString();
        m.source = std::move(s);
        break;
    }
    default: indexDamaged();
    }
    m.asrModel = r.optString();
    m.scoringEngine = r.optString();
    m.gopModel = r.optString();
    m.llmModel = r.optString();
    m.promptHash = r.optString();
    return m;
}

// A check sum of a day's block, so that a block the disk damaged is read as
// missing (and its day read from its folders) instead of giving other values
// or other names. Eight bytes at a time, multiplied and folded: a few
// milliseconds for a whole index, and a changed bit anywhere changes it.
quint64 blockSum(QByteArrayView block)
{
    constexpr quint64 kMultiplier = 0x9e3779b97f4a7c15ULL;
    quint64 h = 0x243f6a8885a308d3ULL ^ quint64(block.size());
    const auto mix = [&h](quint64 word) {
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    };
    qsizetype i = 0;
    for (; i + 8 <= block.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, block.data() + i, sizeof word);
        mix(word);
    }
    quint64 tail = 0;
    if (i < block.size())
        std::memcpy(&tail, block.data() + i, size_t(block.size() - i));
    mix(tail);
    mix(h >> 17);
    return h;
}

QString indexPath(const QString &recordsFolder)
{
    return recordsFolder + u'/' + fileName;
}

} // namespace

QByteArray encodeDay(const Day &day)
{
    IndexWriter w;
    writeStamp(w, day.stamp);
    w.u32(quint32(day.entries.size()));
    for (const Entry &e : day.entries) {
        w.bytes(e.name);
        writeStamp(w, e.stamp);
        w.u8(e.meta ? 1 : 0);
        if (e.meta)
            writeMeta(w, *e.meta);
    }
    return std::move(w.out);
}

Day decodeDay(QByteArrayView block)
{
    static const bool ordered = declarationOrder(moduleKind::allCases()) && declarationOrder(retellMode::allCases())
                             && declarationOrder(speakMode::allCases()) && declarationOrder(speakStyle::allCases());
    if (!ordered)
        indexDamaged();
    IndexReader r(block);
    Day day;
    day.stamp = readStamp(r);
    const quint32 count = r.u32();
    // Each entry takes more than 40 bytes: a count beyond what the block can
    // hold is damage, found before anything is allocated for it.
    if (qint64(count) * 40 > block.size())
        indexDamaged();
    day.entries.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        Entry e;
        e.name = r.bytes().toByteArray();
        if (e.name.isEmpty() || e.name.contains('/') || e.name.contains('\0'))
            indexDamaged();
        e.stamp = readStamp(r);
        switch (r.u8()) {
        case 0: break;
        case 1: e.meta = readMeta(r); break;
        default: indexDamaged();
        }
        day.entries.append(std::move(e));
    }
    if (!r.atEnd())
        indexDamaged();
    return day;
}

QByteArray encodeFile(const Blocks &days)
{
    IndexWriter w;
    w.out.append(kIndexMagic, sizeof kIndexMagic);
    w.u32(kIndexVersion);
    w.u32(quint32(days.size()));
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        w.string(it.key());
        w.bytes(it.value());
        w.i64(qint64(blockSum(it.value())));
    }
    return std::move(w.out);
}

Blocks decodeFile(QByteArrayView bytes)
{
    Blocks days;
    try {
        if (bytes.size() < qsizetype(sizeof kIndexMagic)
            || std::memcmp(bytes.data(), kIndexMagic, sizeof kIndexMagic) != 0)
            return {};
        IndexReader r(bytes.sliced(sizeof kIndexMagic));
        if (r.u32() != kIndexVersion)
            return {};
        const quint32 count = r.u32();
        if (qint64(count) * 8 > bytes.size())
            return {};
        days.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            QString name = r.string();
            const QByteArrayView block = r.bytes();
            const quint64 sum = quint64(r.i64());
            if (days.contains(name))
                return {};
            // A damaged day is left out: its folders are read instead.
            if (sum == blockSum(block))
                days.insert(std::move(name), block.toByteArray());
        }
        if (!r.atEnd())
            return {};
    } catch (const DecodeError &) {
        return {};
    }
    return days;
}

Blocks read(const QString &recordsFolder)
{
    try {
        return decodeFile(files::readRegular(indexPath(recordsFolder), kFileLimit));
    } catch (const LarkError &) {
        return {};
    }
}

void write(const QString &recordsFolder, const Blocks &days)
{
    const QString path = indexPath(recordsFolder);
    const QByteArray bytes = encodeFile(days);
    if (bytes.size() > kFileLimit)
        throw files::writeError(path, QStringLiteral("文件太大"));
    files::replaceUnflushed(path, bytes);
}

} // namespace lark::historyIndexFile

/*
 * Takes a stamp of a file from its stat data and computes a 64-bit hash over bytes that arrive in
 * pieces. hashFile ties the two together: it stamps the open descriptor, feeds block after block
 * to a ByteHash and asks for the value at the end. The hash works on 32-byte stripes spread over
 * four lanes; bytes that do not fill a stripe wait in a tail, which the next add completes or
 * value folds in.
 */
#include "util/FileStamp.h"

#include "util/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::files {

namespace {
constexpr qint64 kSettledNs = 2'000'000'000;

// The pieces of XXH64, under a name of their own (files are compiled in
// batches, where plain names like these would meet).
namespace xxh64 {

constexpr quint64 kP1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 kP3 = 0x165667B19E3779F9ULL;
constexpr quint64 kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 kP5 = 0x27D4EB2F165667C5ULL;

quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

quint64 mix(quint64 lane, quint64 input)
{
    lane += input * kP2;
    return rotl(lane, 31) * kP1;
}

quint64 merge(quint64 h, quint64 lane)
{
    h ^= mix(0, lane);
    return h * kP1 + kP4;
}

// The hash is defined on little-endian words, whatever the machine.
quint64 word64(const unsigned char *p)
{
    // Going from the highest byte down leaves p[0] lowest: the bytes 01 00 00 00 00 00 00 00 give
    // 1 on any machine.
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

quint64 word32(const unsigned char *p)
{
    return quint64(p[0]) | quint64(p[1]) << 8 | quint64(p[2]) << 16 | quint64(p[3]) << 24;
}

constexpr qsizetype kBlock = 1024 * 1024;

} // namespace xxh64
} // namespace

FileStamp FileStamp::of(const struct stat &st)
{
    FileStamp s;
    s.size = qint64(st.st_size);
    s.inode = qint64(st.st_ino);
    s.device = qint64(st.st_dev);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

bool FileStamp::isSettled(qint64 now) const
{
    // Modified 1.5 s ago is not settled, 2.5 s ago is; a modification time ahead of the clock
    // gives a negative age, so it is not settled either.
    return isSet() && now - modifiedNs > kSettledNs;
}

ByteHash::ByteHash() : m_lanes{xxh64::kP1 + xxh64::kP2, xxh64::kP2, 0, quint64(0) - xxh64::kP1}, m_tail{} {}

void ByteHash::stripe(const unsigned char *p)
{
    for (int i = 0; i < 4; ++i)
        m_lanes[i] = xxh64::mix(m_lanes[i], xxh64::word64(p + 8 * i));
}

void ByteHash::add(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    auto p = reinterpret_cast<const unsigned char *>(data);
    m_total += quint64(size);
    // Fewer than 32 bytes stay in the tail between calls. With 20 held, 50 new ones first give 12
    // to complete a stripe, then one stripe is taken straight from the input and 6 are kept.
    if (m_tailSize + size < 32) {
        std::memcpy(m_tail + m_tailSize, p, size_t(size));
        m_tailSize += int(size);
        return;
    }
    if (m_tailSize > 0) {
        const int fill = 32 - m_tailSize;
        std::memcpy(m_tail + m_tailSize, p, size_t(fill));
        stripe(m_tail);
        p += fill;
        size -= fill;
        m_tailSize = 0;
    }
    for (; size >= 32; p += 32, size -= 32)
        stripe(p);
    std::memcpy(m_tail, p, size_t(size));
    m_tailSize = int(size);
}

quint64 ByteHash::value() const
{
    quint64 h;
    // The lanes count only once a stripe has gone through them; shorter input lies wholly in the
    // tail and starts from a constant.
    if (m_total >= 32) {
        h = xxh64::rotl(m_lanes[0], 1) + xxh64::rotl(m_lanes[1], 7) + xxh64::rotl(m_lanes[2], 12)
          + xxh64::rotl(m_lanes[3], 18);
        for (const quint64 lane : m_lanes)
            h = xxh64::merge(h, lane);
    } else {
        h = xxh64::kP5;
    }
    h += m_total;
    // Works on copies of the state, so more bytes may be added after a value was read. At most 31
    // bytes are left here: 31 go as three words of 8, one of 4 and three single bytes.
    const unsigned char *p = m_tail;
    int left = m_tailSize;
    for (; left >= 8; p += 8, left -= 8) {
        h ^= xxh64::mix(0, xxh64::word64(p));
        h = xxh64::rotl(h, 27) * xxh64::kP1 + xxh64::kP4;
    }
    if (left >= 4) {
        h ^= xxh64::word32(p) * xxh64::kP1;
        h = xxh64::rotl(h, 23) * xxh64::kP2 + xxh64::kP3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) {
        h ^= *p * xxh64::kP5;
        h = xxh64::rotl(h, 11) * xxh64::kP1;
    }
    h ^= h >> 33;
    h *= xxh64::kP2;
    h ^= h >> 29;
    h *= xxh64::kP3;
    h ^= h >> 32;
    return h;
}

quint64 ByteHash::of(const char *data, qsizetype size)
{
    ByteHash h;
    h.add(data, size);
    return h.value();
}

std::optional<HashedFile> hashFile(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is checked on
    // the descriptor, so the file checked is the one read.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    HashedFile out;
    // Stamped before the first read, so that the stamp does not take in a write made while the
    // blocks are read.
    out.stamp = FileStamp::of(st);
    ByteHash h;
    const std::unique_ptr<char[]> block(new char[xxh64::kBlock]);
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.get(), size_t(xxh64::kBlock));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        h.add(block.get(), qsizetype(n));
    }
    out.hash = h.value();
    return out;
}

qint64 nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace lark::files

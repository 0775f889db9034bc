#include "util/FileStamp.h"

#include <ctime>
#include <sys/stat.h>

namespace lark::files {

namespace {
constexpr qint64 kSettledNs = 2'000'000'000;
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
    return isSet() && now - modifiedNs > kSettledNs;
}

qint64 nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace lark::files

/*
 * Reads a token list, has it rewritten in memory and saves the result as a separate file tied to
 * the object's lifetime. Each early return in the constructor leaves m_path empty, and that one
 * field tells both path() and the destructor whether there is a file.
 */
#include "audio/SherpaTokenFile.h"

#include "audio/RecognitionText.h"
#include "util/Ids.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lark::sherpa {
namespace {

bool writeDescriptor(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: with 10 left and 4 taken, the next round sends
        // the remaining 6.
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

TokenFile::TokenFile(const QString &tokensPath, const QString &directory)
{
    QFile in(tokensPath);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const std::optional<QString> text = recognitionText::hotwordFriendlyTokens(QString::fromUtf8(in.readAll()));
    if (!text)
        return;
    const QString dir = directory.isEmpty() ? QDir::tempPath() : directory;
    const QString path = QDir(dir).filePath(QStringLiteral("tokens-") + ids::newUUID() + QStringLiteral(".txt"));
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = writeDescriptor(fd, text->toUtf8());
    // Evaluated apart from the write result, so the descriptor is closed even after a failed
    // write; a close error also discards the file.
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        m_path = path;
    else
        ::unlink(native.constData());
}

TokenFile::~TokenFile()
{
    if (m_path)
        ::unlink(QFile::encodeName(*m_path).constData());
}

} // namespace lark::sherpa

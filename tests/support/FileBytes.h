#pragma once
// The whole content of a file the code under test wrote.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace lark::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace lark::test

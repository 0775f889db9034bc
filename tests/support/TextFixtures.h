#pragma once
// Text the tests build their passages from.
#include <QString>

namespace lark::test {

// n Chinese characters, repeating a line of fourteen distinct ones.
inline QString cjk(int n)
{
    static const QString base = QStringLiteral("春风又绿江南岸明月何时照我还");
    QString s;
    for (int i = 0; i < n; ++i)
        s += base.at(i % base.size());
    return s;
}

// n Chinese characters of the same line, starting `seed` characters into it,
// so that texts made with different seeds differ.
inline QString cjk(int n, int seed)
{
    static const QString base = QStringLiteral("春风又绿江南岸明月何时照我还");
    QString s;
    for (int i = 0; i < n; ++i)
        s += base.at((i + seed) % base.size());
    return s;
}

// n times the same character (text of a given length whose content does not
// matter).
inline QString repeatedChar(int n, char16_t c)
{
    return QString(n, QChar(c));
}

// A QString from a UTF-8 literal (the Chinese text of the tests' cases).
inline QString utf8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace lark::test

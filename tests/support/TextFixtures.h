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

} // namespace lark::test

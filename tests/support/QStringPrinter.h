#pragma once
// Lets GoogleTest print QString values as readable UTF-8 in failure messages
// instead of raw code units.
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

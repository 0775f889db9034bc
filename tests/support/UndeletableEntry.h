#pragma once
// A hidden entry inside a folder that nothing can delete while this object
// lives, so that removing the folder fails: a read-only sub-folder holding a
// file, and, for root (who ignores permissions), the file's immutable flag.
// works() is false when the system allows neither; callers then skip.
#include <QString>

namespace lark::test {

class UndeletableEntry {
public:
    explicit UndeletableEntry(const QString &folder);
    ~UndeletableEntry();
    UndeletableEntry(const UndeletableEntry &) = delete;
    UndeletableEntry &operator=(const UndeletableEntry &) = delete;

    bool works() const { return m_works; }

private:
    QString m_dir;
    QString m_file;
    bool m_immutable = false;
    bool m_works = false;
};

} // namespace lark::test

#pragma once
// A user folder in a temporary directory with a store over it, plus helpers to
// write source files and to prove that a failed operation changed nothing.
#include "content/BankStore.h"
#include "support/LogCapture.h"
#include "util/LarkError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lark::test {

// Counts the bank files the store reads whole, and those it confirms by
// their bytes alone, while it exists.
class BankReads {
public:
    BankReads() { QLoggingCategory::setFilterRules(QStringLiteral("voxlark.banks.debug=true")); }
    ~BankReads() { QLoggingCategory::setFilterRules(QString()); }
    BankReads(const BankReads &) = delete;
    BankReads &operator=(const BankReads &) = delete;

    QStringList whole() const { return m_log.texts(QStringLiteral("bank read whole:")); }
    QStringList confirmed() const { return m_log.texts(QStringLiteral("bank confirmed by its bytes:")); }

private:
    LogCapture m_log{"voxlark.banks"};
};

class BankFixture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString userRoot = tmp.path() + QStringLiteral("/users/小明");
    BankStore store{userRoot};

    // Writes a file under the temporary folder (not the user folder) and
    // returns its path.
    QString writeSource(const QString &relative, const QByteArray &bytes)
    {
        const QString path = tmp.path() + QStringLiteral("/src/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    void writeRaw(const QString &pathUnderRoot, const QByteArray &bytes)
    {
        const QString path = userRoot + u'/' + pathUnderRoot;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Every file under the whole temporary folder with its bytes.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A link is recorded by its target: it may lead to a device.
            if (it.fileInfo().isSymLink()) {
                out.insert(path.mid(tmp.path().size()), "-> " + QFile::encodeName(it.fileInfo().symLinkTarget()));
                continue;
            }
            // The banks' summary file is derived from the bank files and
            // any listing may bring it up to date; it is checked on its own.
            if (it.fileName() == BankStore::summaryFileName)
                continue;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                out.insert(path.mid(tmp.path().size()), f.readAll());
        }
        return out;
    }

    QStringList bankFiles() const
    {
        return QDir(userRoot + QStringLiteral("/banks")).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace lark::test

#pragma once
// Every test program runs with a home and XDG folders of its own, made afresh
// for the run and removed at its end, whether CTest or a developer starts it.
// Programs the tests start inherit them, so neither the tests nor those
// programs (the real application, an installed bundle) ever write into the
// real home.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace lark::test {

class TemporaryHome {
public:
    // Call before the QCoreApplication exists, so that nothing has read the
    // old folders yet.
    TemporaryHome() : m_dir(QDir::tempPath() + QStringLiteral("/voxlark-test-home-XXXXXX"))
    {
        if (!m_dir.isValid()) {
            std::fputs("no temporary home folder for the tests\n", stderr);
            std::exit(EXIT_FAILURE);
        }
        const struct {
            const char *variable;
            const char *folder;
        } folders[] = {
            {"HOME", ""},
            {"XDG_DATA_HOME", "/.local/share"},
            {"XDG_CONFIG_HOME", "/.config"},
            {"XDG_CACHE_HOME", "/.cache"},
            {"XDG_STATE_HOME", "/.local/state"},
            {"XDG_DOCUMENTS_DIR", "/Documents"},
        };
        for (const auto &f : folders) {
            const QString path = m_dir.path() + QString::fromLatin1(f.folder);
            QDir().mkpath(path);
            qputenv(f.variable, QFile::encodeName(path));
        }
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace lark::test

#pragma once
// The outside of the real program for the end-to-end tests: a private
// session bus with only the accessibility bus behind it (so no keyring), the
// program started on its own HOME under a private X server
// (scripts/with-x-server), and a learner's hands — mouse and keyboard through
// xdotool — aimed at widgets the accessibility tree names. Screenshots of the
// whole screen go to a folder of the build.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace lark::test {

class E2EDesktop {
public:
    struct Spot {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // shotsDir: where screenshots (and accessibility dumps of failed
    // searches) are written; emptied first.
    explicit E2EDesktop(QString shotsDir);
    ~E2EDesktop();
    E2EDesktop(const E2EDesktop &) = delete;
    E2EDesktop &operator=(const E2EDesktop &) = delete;

    // Starts the private bus; false with the reason when it cannot.
    bool start(QString *why);

    const QTemporaryDir &home() const { return m_home; }
    QString homePath(const QString &relative) const { return m_home.filePath(relative); }
    // The program's environment: this HOME and its XDG folders, the private
    // bus, the X display, accessibility on, motion reduced, plus `extra`.
    QProcessEnvironment environment() const;
    void setExtraEnvironment(const QString &name, const QString &value) { m_extra.insert(name, value); }

    // Starts build/bin/voxlark; waits until its window is in the
    // accessibility tree.
    bool launch(QString *why);
    // Ends the program with SIGKILL, as a crash or power cut would.
    void killHard();
    // Ends the program with SIGTERM and waits.
    bool quit();
    QString programOutput();

    // Waits until an object of that role and name (see atspi_find.py) is on
    // the screen, scrolling viewports that hide it; its centre.
    std::optional<Spot> find(const QString &role, const QString &name, int timeoutSeconds = 60);
    bool click(const QString &role, const QString &name, int timeoutSeconds = 60);
    // Whether such an object shows now (no waiting).
    bool shows(const QString &role, const QString &name);
    // The names of every object of that role on the screen now.
    QStringList names(const QString &role);
    // The text of the first such object now.
    QString textOf(const QString &role, const QString &name);
    // What the first such field holds now.
    QString valueOf(const QString &role, const QString &name);
    void clickAt(int x, int y);
    void key(const QString &keys);
    void type(const QString &text);
    // Clicks the field, clears it and types the text until the field holds
    // it: xdotool types characters outside the keyboard map through a
    // remapped key, which a client now and then reads before the new map.
    bool typeInto(const QString &role, const QString &name, const QString &text);
    // Saves the whole screen as NN-name.png; gives the path.
    QString shot(const QString &name);
    // Writes the accessibility tree as NN-name.txt beside the shots.
    void dump(const QString &name);

    // Runs a program to the end; its standard output, or none on failure.
    static std::optional<QByteArray> run(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &env, int timeoutMs = 60'000);

private:
    bool typeChecked(const QString &role, const QString &name, const QString &text,
                     const std::function<bool(const QString &)> &holds);
    int findOnce(const QString &command, const QString &role, const QString &name, int timeoutSeconds, QString *out);

    QString m_shots;
    int m_shotNumber = 0;
    QTemporaryDir m_home;
    QTemporaryDir m_bus;
    std::unique_ptr<QProcess> m_busDaemon;
    QString m_busAddress;
    std::unique_ptr<QProcess> m_app;
    QProcessEnvironment m_extra;
};

} // namespace lark::test

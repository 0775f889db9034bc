#pragma once
// Turns a verified update image into the running new version: unpacks the
// image into "mnt" of the update folder, copies the first ".app" folder in it
// to "new.app", checks that the running bundle's folder is writable, writes
// the replacement script and starts it in the background. The script waits
// until this process has ended, swaps the bundles (keeping the old one when
// the swap fails), starts the application again and removes the update
// folder. Paths reach the script only as its arguments.
#include <QString>
#include <QStringList>

namespace lark::UpdateInstaller {

inline constexpr char tarTool[] = "/usr/bin/tar";
inline constexpr char copyTool[] = "/usr/bin/cp";
inline constexpr char shell[] = "/bin/bash";

// Runs the tool with the arguments and waits for it; gives 0. Throws
// UpdateError::tool for another exit status and FileError when the tool
// cannot be started.
int run(const QString &tool, const QStringList &arguments);

// The five lines of the replacement script for the process `pid`.
QString replacementScript(qint64 pid);

struct Target {
    QString bundle; // the running ".app" folder
    qint64 pid = 0; // the process the script waits for
};

// Returns once the script runs; throws UpdateError (tool, noApp,
// notWritable) or FileError otherwise, leaving the update folder as it is
// apart from "mnt", which is always removed.
void install(const QString &image, const Target &target);

} // namespace lark::UpdateInstaller

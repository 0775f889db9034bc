#pragma once
// Moves the folders of the application's earlier name to the current ones and
// rewrites the paths "config.json" still holds. Runs at every start, before
// the configuration is loaded; does nothing once the old folders are gone.
#include <QString>

namespace lark::LegacyMigration {

struct Folders {
    QString home;               // the user's home folder
    QString applicationSupport; // parent of "Voxlark" (formerly "Morrowtalk")
    QString documents;          // parent of "voxlark" (formerly "morrow-talk")
};

// The user's own folders: home, the XDG data folder and the XDG documents folder.
Folders systemFolders();

// Best effort; never fails and reports nothing.
void run();
void run(const Folders &folders);

} // namespace lark::LegacyMigration

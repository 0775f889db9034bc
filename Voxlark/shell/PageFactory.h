#pragma once
// Where the main window gets its pages: one function per kind of content, so
// that the page of each sidebar entry and the first-run setup screen are
// chosen in one place.
#include "state/SidebarItem.h"

class QWidget;

namespace lark {

class AppState;
class SessionHost;

// The page of a sidebar entry, made afresh each time the entry is selected.
// A page that asks questions asks through the host's presenter, its window's.
// Its window title is the page's title for the main window (empty when the
// page names itself in its own header), kept up to date as the page changes.
QWidget *makePage(const SidebarItem &item, AppState &app, SessionHost &host, QWidget *parent);
// The first-run setup screen.
QWidget *makeSetupStage(AppState &app, QWidget *parent);

// An empty page with a title, for content that has no screen of its own.
QWidget *makeTitledPage(const QString &title, QWidget *parent);

} // namespace lark

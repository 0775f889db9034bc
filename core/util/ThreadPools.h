#pragma once
// The thread pools of the application's own work. Qt's global pool is left to
// Qt: its raster painter splits large fills over it and the GUI thread waits
// for those pieces, so a long task of ours there, or a task there waiting for
// more work queued behind it, stops the window from painting. The rule that
// keeps every pool moving: a task waits only for work on a pool further down
// this list, never for work on its own pool or one above it.
#include <QThreadPool>

namespace lark::pools {

// Long work started from the window or a session (scans of the history,
// hashing, copying and unpacking files, scoring). Its tasks may wait for
// work on fanOut().
QThreadPool *background();

// The pieces of one operation spread over the processors (the day folders of
// a history scan). These tasks never wait for any other queued work.
QThreadPool *fanOut();

} // namespace lark::pools

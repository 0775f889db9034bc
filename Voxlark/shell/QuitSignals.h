#pragma once
// SIGTERM and SIGINT end the application through its event loop (so
// aboutToQuit runs), and the application's end stops the local llama-server.
#include <QObject>

#include <functional>

namespace lark {

// Routes SIGTERM and SIGINT to `quit` on the GUI thread (through a pipe the
// handler writes one byte to). Call once; `context` owns the listener.
void installQuitSignals(QObject *context, std::function<void()> quit);
// On QCoreApplication::aboutToQuit, sends the local llama-server SIGTERM.
void stopLocalServerOnQuit();

} // namespace lark

#pragma once
// A private PulseAudio server with one null sink (and its monitor source),
// for tests that play or record through the real audio stack on machines
// without a sound device. Starting it points this process at it
// (PULSE_SERVER), so it must start before Qt Multimedia first looks for
// devices.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace lark::test {

class PulseAudioServer {
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    // Starts the server and waits until it answers; on failure returns false
    // with the reason in *why.
    bool start(QString *why);
    void stop();

    // "unix:<socket>", the value PULSE_SERVER is given.
    QString address() const { return m_address; }
    // Runs pactl against this server and returns its output.
    QByteArray pactl(const QStringList &arguments) const;

    static constexpr const char *sinkName = "voxlark_null";

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_address;
};

} // namespace lark::test

// Records one endless take the way the recorder does: 100 ms chunks of a
// speech fixture appended to a real AudioFileWriter, paced at a multiple of
// real time, until it is killed. The test kills it at many instants and
// checks how much of the take the file still holds.
// Arguments: the audio file, a raw file of 32-bit float 16 kHz mono samples,
// the pace (4 = four times real time). Prints "open" once the file exists,
// then "written <samples>" after every whole second appended.
#include "audio/AudioFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

using namespace lark;

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    QFile raw(QString::fromLocal8Bit(argv[2]));
    if (!raw.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray bytes = raw.readAll();
    std::vector<float> sound(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(sound.data(), bytes.constData(), sound.size() * sizeof(float));
    const double pace = QByteArray(argv[3]).toDouble();
    if (sound.size() < 1600 || !(pace > 0))
        return 2;

    AudioFileWriter writer(QString::fromLocal8Bit(argv[1]));
    std::printf("open\n");
    std::fflush(stdout);
    constexpr std::size_t chunk = 1600;
    const auto pause = static_cast<unsigned long>(100'000 / pace);
    std::size_t at = 0;
    for (;;) {
        // The fixture over and over, in whole chunks.
        if (at + chunk > sound.size())
            at = 0;
        writer.write(std::span<const float>(sound).subspan(at, chunk));
        at += chunk;
        if (writer.frames() % 16000 == 0) {
            std::printf("written %lld\n", static_cast<long long>(writer.frames()));
            std::fflush(stdout);
        }
        QThread::usleep(pause);
    }
}

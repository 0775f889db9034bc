// Runs the libsecret key store against a real Secret Service: a private D-Bus
// session bus with its own gnome-keyring-daemon, both started here and torn
// down at the end. Skipped when either program is missing or will not start.
#include "storage/APIKeyStore.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// A session bus that activates nothing on its own, so that only the keyring
// daemon started below can own the Secret Service name.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class PrivateSecretService {
public:
    ~PrivateSecretService()
    {
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    // Empty on success, otherwise why the service could not be started.
    QString start()
    {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        m_dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
        if (busDaemon.isEmpty() || keyringDaemon.isEmpty() || m_dbusSend.isEmpty())
            return QStringLiteral("dbus-daemon, dbus-send or gnome-keyring-daemon is not installed");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");

        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        f.write(QString::fromUtf8(kBusConfig).arg(m_dir.path()).toUtf8());
        f.close();

        m_bus.start(busDaemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000))
            return QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString();
        while (!m_bus.canReadLine()) {
            if (!m_bus.waitForReadyRead(10000))
                return QStringLiteral("dbus-daemon printed no address");
        }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // --unlock reads the login keyring's password from stdin and creates
        // that keyring unlocked, so nothing ever prompts.
        m_keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                        QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000))
            return QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        // Nothing runs an event loop here, so push the bytes out before
        // closing: the daemon waits for the end of its input.
        m_keyring.write("test-password");
        m_keyring.waitForBytesWritten(10000);
        m_keyring.closeWriteChannel();

        QDeadlineTimer deadline(30000);
        while (!serviceOwned()) {
            if (deadline.hasExpired() || m_keyring.state() == QProcess::NotRunning)
                return QStringLiteral("gnome-keyring-daemon never took the Secret Service name");
            QThread::msleep(100);
        }
        return {};
    }

    const QString &address() const { return m_address; }

private:
    bool serviceOwned()
    {
        QProcess send;
        send.start(m_dbusSend, {QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                QStringLiteral("string:org.freedesktop.secrets")});
        return send.waitForFinished(10000) && send.readAllStandardOutput().contains("boolean true");
    }

    QTemporaryDir m_dir;
    QString m_dbusSend;
    QString m_address;
    QProcess m_bus;
    QProcess m_keyring;
};

} // namespace

// One test, because the process connects to its session bus once: first with
// no Secret Service reachable, then against the private one.
TEST(SecretServiceKeyStore, WithoutAndWithARealSecretService)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath(QStringLiteral("no-bus"))).toUtf8());

    SecretServiceKeyStore store;
    EXPECT_EQ(store.key(QStringLiteral("P")), QString());
    EXPECT_THROW(store.readKey(QStringLiteral("P")), KeychainError);
    EXPECT_THROW(store.setKey(QStringLiteral("sk-1"), QStringLiteral("P")), KeychainError);
    EXPECT_THROW(store.removeKey(QStringLiteral("P")), KeychainError);

    PrivateSecretService service;
    const QString why = service.start();
    if (!why.isEmpty())
        GTEST_SKIP() << "no Secret Service for this test: " << why.toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", service.address().toUtf8());

    EXPECT_EQ(store.readKey(QStringLiteral("A")), std::nullopt);
    store.setKey(QStringLiteral("sk-first"), QStringLiteral("A"));
    EXPECT_EQ(store.key(QStringLiteral("A")), QStringLiteral("sk-first"));
    store.setKey(QStringLiteral("sk-second"), QStringLiteral("A"));
    EXPECT_EQ(store.readKey(QStringLiteral("A")), QStringLiteral("sk-second"));

    const QString unicodeKey = QStringLiteral("密钥-ключ-🔑");
    store.setKey(unicodeKey, QStringLiteral("B"));
    EXPECT_EQ(store.key(QStringLiteral("B")), unicodeKey);

    store.removeKey(QStringLiteral("A"));
    EXPECT_EQ(store.readKey(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(store.key(QStringLiteral("B")), unicodeKey); // other items untouched
    EXPECT_NO_THROW(store.removeKey(QStringLiteral("A")));

    store.setKey(QString(), QStringLiteral("B"));
    EXPECT_EQ(store.readKey(QStringLiteral("B")), std::nullopt);
    EXPECT_EQ(store.key(QStringLiteral("B")), QString());

    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

#pragma once
// A passage's sample reading: "示范" and a player bar on the page's sample
// player. Sample addresses come from banks imported from files or the
// network, so only http and https addresses are played, and files inside
// the user's data folder; anything else is refused with a message under the
// bar and nothing is loaded. A new address, or the sample player going away,
// stops the sample: it never keeps playing after its passage changed.
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace lark {

class AudioPlayback;
class PlayerBar;

class SamplePlayer : public QWidget {
    Q_OBJECT
public:
    SamplePlayer(QString remote, AudioPlayback &playback, bool spaceKey, bool docked, QWidget *parent = nullptr);
    ~SamplePlayer() override;

    void setRemote(const QString &remote);
    QString remote() const { return m_remote; }
    // The folder whose files may be played as samples (the user's data
    // folder); empty allows no local file.
    void setDataFolder(const QString &folder);
    void setSpaceKey(bool spaceKey);
    PlayerBar *bar() const { return m_bar; }

    // What an address plays: the URL, or why it is refused (both empty for
    // no address at all).
    struct Address {
        QUrl url;
        QString refusal;
    };
    static Address resolve(const QString &remote, const QString &dataFolder);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();
    void applyLook();

    QString m_remote;
    QString m_dataFolder;
    QPointer<AudioPlayback> m_playback;
    bool m_docked;
    QLabel *m_icon;
    QLabel *m_label;
    PlayerBar *m_bar;
};

} // namespace lark

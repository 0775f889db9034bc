/*
 * Shows a passage's sample as a label beside a player bar and decides which addresses may reach
 * that bar. The address and the data folder are the inputs: when either changes, apply() runs
 * resolve() again and hands the bar a URL or a refusal text. The playback object is shared and
 * held by a guarded pointer, so it may be destroyed first. It is stopped when the address changes,
 * when the widget is hidden by the application and when the widget is destroyed.
 */
#include "widgets/SamplePlayer.h"

#include "audio/AudioPlayback.h"
#include "widgets/Icons.h"
#include "widgets/PlayerBar.h"
#include "widgets/Theme.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace lark {

namespace {

QString refusedScheme()
{
    return QStringLiteral("无法播放示范：只能播放 http 或 https 地址，或数据目录里的音频文件");
}

// `path` lies inside `folder` once links and ".." are resolved.
bool insideFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // canonicalFilePath() gives an empty string for a path that does not exist, so a missing file
    // or folder is refused below.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty())
        return false;
    // The added slash keeps sibling folders out: with root "/a/data", the file "/a/data/x.mp3"
    // passes and "/a/database/x.mp3" does not. A directory is refused too.
    return file.startsWith(root + u'/') && QFileInfo(file).isFile();
}

} // namespace

SamplePlayer::SamplePlayer(QString remote, AudioPlayback &playback, bool spaceKey, bool docked, QWidget *parent)
    : QWidget(parent), m_remote(std::move(remote)), m_playback(&playback), m_docked(docked), m_icon(new QLabel(this)),
      m_label(new QLabel(this)), m_bar(new PlayerBar(playback, QUrl(), spaceKey, docked, this))
{
    setObjectName(QStringLiteral("samplePlayer"));
    m_label->setObjectName(QStringLiteral("sampleLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(QStringLiteral("示范"));
    m_label->setFont(larkMeta());
    m_icon->setFixedSize(16, 16);

    // The label stands level with the bar's controls, also when a message
    // line under them makes the bar taller.
    auto *labelBox = new QWidget(this);
    labelBox->setFixedHeight(m_bar->controlsHeight());
    auto *label = new QHBoxLayout(labelBox);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(4);
    label->addWidget(m_icon, 0, Qt::AlignVCenter);
    label->addWidget(m_label, 0, Qt::AlignVCenter);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(docked ? 12 : 0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(labelBox, 0, Qt::AlignTop);
    row->addWidget(m_bar, 1);
    applyLook();
    // The data folder is still empty at this point, so a local address shows its refusal until
    // setDataFolder() supplies the folder.
    apply();
}

SamplePlayer::~SamplePlayer()
{
    // The page's sample player outlives this view only sometimes; when it
    // does, the sample must not play on.
    if (m_playback)
        m_playback->stop();
}

// Blank text gives neither URL nor refusal. Local files are returned by their canonical path, the
// same one that was checked, not by the path as written.
SamplePlayer::Address SamplePlayer::resolve(const QString &remote, const QString &dataFolder)
{
    const QString text = remote.trimmed();
    if (text.isEmpty())
        return {};
    // A plain absolute path names a local file.
    if (text.startsWith(u'/')) {
        if (insideFolder(text, dataFolder))
            return {QUrl::fromLocalFile(QFileInfo(text).canonicalFilePath()), QString()};
        return {QUrl(), refusedScheme()};
    }
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it into
    // something else.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {QUrl(), QStringLiteral("无法播放示范：地址无效")};
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            return {QUrl(), QStringLiteral("无法播放示范：地址无效")};
        return {url, QString()};
    }
    if (scheme == u"file" && url.isLocalFile() && insideFolder(url.toLocalFile(), dataFolder))
        return {QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).canonicalFilePath()), QString()};
    return {QUrl(), refusedScheme()};
}

void SamplePlayer::setRemote(const QString &remote)
{
    if (m_remote == remote)
        return;
    m_remote = remote;
    // A new passage: the old sample stops at once.
    if (m_playback)
        m_playback->stop();
    apply();
}

void SamplePlayer::setDataFolder(const QString &folder)
{
    if (m_dataFolder == folder)
        return;
    m_dataFolder = folder;
    // The same address can change its outcome with the folder, so it is resolved again; playback
    // is left alone here.
    apply();
}

void SamplePlayer::setSpaceKey(bool spaceKey)
{
    m_bar->setSpaceKey(spaceKey);
}

// Both values are always passed on, so an accepted address also clears an earlier refusal, and a
// refused one clears the earlier URL.
void SamplePlayer::apply()
{
    const Address address = resolve(m_remote, m_dataFolder);
    m_bar->setUrl(address.url);
    m_bar->setMessage(address.refusal);
}

void SamplePlayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the page hides it; a minimised window does not count.
    if (!event->spontaneous() && m_playback)
        m_playback->stop();
}

// The palette is set on the label, not on this widget, so changeEvent() is not triggered again.
// The icon is a pixmap with its colour painted in and has to be made anew.
void SamplePlayer::applyLook()
{
    const QColor secondary = Theme::color(Tone::secondary, palette());
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, secondary);
    m_label->setPalette(p);
    m_icon->setPixmap(Icons::pixmap(QStringLiteral("speaker.wave.2"), 16, secondary, devicePixelRatioF()));
}

void SamplePlayer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

void SamplePlayer::paintEvent(QPaintEvent *)
{
    if (!m_docked)
        return;
    QPainter p(this);
    const QColor window = palette().color(QPalette::Window);
    const bool dark = Theme::appearanceOf(palette()) == Appearance::dark;
    p.fillRect(rect(), dark ? window.lighter(118) : window.darker(104));
}

} // namespace lark

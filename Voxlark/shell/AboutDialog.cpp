/*
 * Builds the about box from a version and two contact values that the caller passes in; the build
 * functions supply the values compiled into this build. credits turns the site and the mail
 * address into URLs, leaving an empty URL when the text is unsuitable, and linked then decides
 * between a link and escaped text. The constructor shows the result as rich text, which is why the
 * escaping has to happen before it.
 */
#include "shell/AboutDialog.h"

#include "widgets/Theme.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef VOXLARK_VERSION
// Used when the build does not define the value, so the code still compiles.
#define VOXLARK_VERSION "0.0.0"
#endif
#ifndef VOXLARK_WEBSITE
#define VOXLARK_WEBSITE ""
#endif
#ifndef VOXLARK_SUPPORT_EMAIL
#define VOXLARK_SUPPORT_EMAIL ""
#endif

// The application icon lives in this library's resources.
static void initAppResources()
{
    // Qt's macro declares a function of its own and cannot be used inside a namespace, so this
    // wrapper stands outside lark.
    Q_INIT_RESOURCE(app);
}

namespace lark {

namespace {

// An address as a link, or as escaped text when no valid URL comes of it.
QString linked(const QString &shown, const QUrl &url)
{
    const QString text = shown.toHtmlEscaped();
    const bool mail = url.scheme() == QLatin1String("mailto");
    // A mailto URL carries its address in the path and has no host, so the two kinds need
    // different tests.
    const bool usable = url.isValid() && (mail ? !url.path().isEmpty() : !url.host().isEmpty());
    if (shown.isEmpty() || !usable)
        return text;
    // Both values go in with one arg call, which replaces in a single pass. An encoded URL may
    // hold sequences such as %20, which chained calls could take for place markers.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), text);
}

} // namespace

QString AboutDialog::credits(const QString &website, const QString &email)
{
    // The address as a secure web address: a host, optionally with a path
    // ("example.cn/voxlark"), or already written with its scheme.
    QUrl web;
    const QString site = website.trimmed();
    const bool schemed = site.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                      || site.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    if (!site.isEmpty() && !site.contains(QLatin1Char(' ')) && !site.contains(QLatin1Char('"'))
        && !site.contains(QLatin1Char('<')) && !site.contains(QLatin1Char('>')))
        web = QUrl(schemed ? site : QStringLiteral("https://") + site, QUrl::StrictMode);
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(email, QUrl::StrictMode);
    if (!email.contains(QLatin1Char('@')) || email.contains(QLatin1Char(' ')) || email.contains(QLatin1Char('<'))
        || email.contains(QLatin1Char('>')) || email.contains(QLatin1Char('"')))
        mail = QUrl();
    return QStringLiteral("官网&nbsp;&nbsp;%1<br>客服邮箱&nbsp;&nbsp;%2")
        .arg(linked(website, web), linked(email, mail));
}

QString AboutDialog::buildVersion()
{
    return QStringLiteral(VOXLARK_VERSION);
}

QString AboutDialog::buildWebsite()
{
    return QStringLiteral(VOXLARK_WEBSITE);
}

QString AboutDialog::buildEmail()
{
    return QStringLiteral(VOXLARK_SUPPORT_EMAIL);
}

AboutDialog::AboutDialog(const QString &version, const QString &website, const QString &email, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于 禾声"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(8);

    auto *icon = new QLabel(this);
    // Has to run before the ":/voxlark" path below is read, or the icon may not be found.
    initAppResources();
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon(QStringLiteral(":/voxlark/voxlark.svg"));
    icon->setPixmap(appIcon.pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *name = new QLabel(QStringLiteral("禾声"), this);
    QFont nameFont = Theme::sansFont(20);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto *versionLabel = new QLabel(QStringLiteral("版本 ") + version, this);
    versionLabel->setObjectName(QStringLiteral("aboutVersion"));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setFont(Theme::sansFont(12));
    versionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(versionLabel);

    auto *contact = new QLabel(credits(website, email), this);
    contact->setObjectName(QStringLiteral("aboutCredits"));
    contact->setTextFormat(Qt::RichText);
    contact->setFont(Theme::sansFont(12));
    contact->setAlignment(Qt::AlignCenter);
    contact->setOpenExternalLinks(true);
    contact->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(contact);

    auto *close = new QPushButton(QStringLiteral("好"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignCenter);
    // Measured last, when the layout holds all its widgets. The width is at least 320: a hint of
    // 280 x 300 becomes 320 x 300.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

} // namespace lark

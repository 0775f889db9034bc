#pragma once
// "关于 禾声": the application's icon, name and version above two centred
// contact lines (web site and support mail), each address a link.
#include <QDialog>

namespace lark {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString &version, const QString &website, const QString &email, QWidget *parent = nullptr);

    // The contact lines as rich text: every value escaped, each address a
    // link when it forms a valid https or mailto address, else plain text.
    static QString credits(const QString &website, const QString &email);
    // The configured contact values and version of this build.
    static QString buildVersion();
    static QString buildWebsite();
    static QString buildEmail();
};

} // namespace lark

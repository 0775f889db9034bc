#pragma once
// The grouped form every settings page is made of: titled sections stacked in
// a scroll area, each a framed block of labelled rows with captions under it.
#include "widgets/Theme.h"

#include <QScrollArea>

class QFormLayout;
#include <QLabel>
class QVBoxLayout;

namespace lark {

class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget *parent = nullptr);

    // A new section with its title above it; rows go into the returned layout.
    QFormLayout *addSection(const QString &title);
    // A section under a header of the caller's own (a header that opens and
    // closes it); the returned layout's parentWidget() is the section's frame.
    QFormLayout *addSection(QWidget *header);
    // An explanatory line under the rows: small, dimmed, wrapped.
    static QLabel *caption(const QString &text, QWidget *parent = nullptr);
    // Draws the widget's text in a tone of the theme, again after every
    // change of the application palette (light and dark).
    static void tint(QWidget *widget, Tone tone);
    // A warning line under the rows: like a caption, in orange.
    static QLabel *warning(const QString &text, QWidget *parent = nullptr);

private:
    QVBoxLayout *m_sections;
};

} // namespace lark

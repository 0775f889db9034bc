#pragma once
// A label in one of our tones (secondary captions, the orange space warning,
// red failure messages) and font, recoloured when the palette changes. Text
// is always plain: some of it comes from outside (error messages).
#include "widgets/Theme.h"

#include <QLabel>

namespace lark {

class SetupLabel : public QLabel {
    Q_OBJECT
public:
    SetupLabel(const QString &text, const QFont &font, Ink ink, QWidget *parent = nullptr);
    // A fixed colour instead of a tone (the warning's orange).
    SetupLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    void setInk(Ink ink);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    Ink m_ink;
    QColor m_fixed;
    bool m_applying = false;
};

} // namespace lark

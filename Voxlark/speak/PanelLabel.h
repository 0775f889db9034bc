#pragma once
// A line or paragraph of a report panel: plain text (never read as markup),
// wrapping, selectable with mouse and keyboard, in one font and one ink. The
// ink is resolved from the parent's palette, so the label follows light and
// dark without fading its own colour on every palette change.
#include "widgets/Theme.h"

#include <QLabel>

namespace lark {

class PanelLabel : public QLabel
{
    Q_OBJECT
public:
    PanelLabel(const QString &text, const QFont &font, Ink ink = Ink{}, QWidget *parent = nullptr);

    void setInk(Ink ink);
    Ink ink() const { return m_ink; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyInk();

    Ink m_ink;
    bool m_applying = false;
};

} // namespace lark

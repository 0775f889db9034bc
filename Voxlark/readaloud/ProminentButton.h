#pragma once
// The prominent push button of a control bar: filled with a palette colour,
// white text, for the one main action of a row.
#include "widgets/Theme.h"

#include <QPushButton>

namespace lark {

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    ProminentButton(const QString &text, const ScorePalette::Color &tint, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    const ScorePalette::Color &m_tint;
};

} // namespace lark

#pragma once
// A card of the setup screen: a fixed width, a 16-pixel margin and a 1-pixel
// rounded border (radius 12) in a tone, drawn from the current palette.
#include "widgets/Theme.h"

#include <QFrame>

class QVBoxLayout;

namespace lark {

class SetupCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 460;
    static constexpr int margin = 16;
    // The width the card's rows have.
    static constexpr int contentWidth = cardWidth - 2 * margin;

    SetupCard(Ink border, int spacing, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ink m_border;
    QVBoxLayout *m_content;
};

} // namespace lark

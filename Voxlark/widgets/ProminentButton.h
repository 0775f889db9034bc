#pragma once
// The buttons of a row's main action: filled with a colour of the palette in
// use, in a contrasting text colour, large enough to find at a glance.
// ProminentButton is filled with the accent colour (or a tint of the score
// palette); DestructiveButton with the recording colour, for the action that
// ends a take. Both are recoloured when the application's look changes, and
// look faded while disabled.
#include "widgets/Theme.h"

#include <QPushButton>

namespace lark {

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);
    ProminentButton(const QString &text, const ScorePalette::Color &tint, QWidget *parent = nullptr);

    // The symbol drawn before the text, in the text's colour.
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    // The colours the button is drawn in now, for its enabled state.
    QColor fillColor() const;
    QColor textColor() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    ScorePalette::Color m_tint;
    QString m_symbol;
    QColor m_styledFill;
    QColor m_styledText;
    bool m_restyling = false;
};

class DestructiveButton : public ProminentButton {
    Q_OBJECT
public:
    explicit DestructiveButton(const QString &text, QWidget *parent = nullptr);
};

} // namespace lark

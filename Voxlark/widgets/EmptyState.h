#pragma once
// The centred placeholder of an empty page, list or pane: a large symbol, a
// title, an optional secondary description, a row of buttons and room for
// more below. Pages that want it quieter pick a fainter symbol and title.
#include "widgets/Theme.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lark {

class InkLabel;

class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString &symbol, const QString &title, const QString &description = QString(),
               QWidget *parent = nullptr);
    void setDescription(const QString &description);
    QString title() const;
    QString description() const;

    // A button in the action row; prominent draws it as the default button.
    QPushButton *addButton(const QString &symbol, const QString &text, bool prominent = false);
    // A button (or any widget) the page made itself, in the action row.
    void addAction(QWidget *widget);
    // Where the page may put more (the format help box).
    QWidget *extraArea() const { return m_extra; }

    // The quieter look of a pane waiting for a choice: a faint symbol and a
    // secondary heading.
    void setQuiet();
    // The symbol's size in pixels and its tone (44, secondary by default).
    void setSymbolLook(int pixels, Tone tone);
    // The title's font and ink (20 px bold, primary by default).
    void setTitleLook(const QFont &font, Ink ink);
    // A fixed width for the description, so the layout asks the wrapped text
    // for its real height instead of cutting it at its preferred width.
    void setDescriptionWidth(int width);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();
    QString m_symbol;
    int m_symbolPixels = 44;
    Tone m_symbolTone = Tone::secondary;
    QVBoxLayout *m_column;
    QLabel *m_icon;
    InkLabel *m_title;
    InkLabel *m_description;
    QHBoxLayout *m_buttons;
    QWidget *m_extra;
};

} // namespace lark

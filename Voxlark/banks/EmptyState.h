#pragma once
// The centred placeholder of an empty page or list: a large symbol, a title,
// an optional secondary description and a row of buttons.
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lark {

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
    // Where the page may put more (the format help box).
    QWidget *extraArea() const { return m_extra; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();
    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_description;
    QHBoxLayout *m_buttons;
    QWidget *m_extra;
};

} // namespace lark

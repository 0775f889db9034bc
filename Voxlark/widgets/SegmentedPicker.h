#pragma once
// A segmented picker: a row of exclusive buttons. Only a click of the user
// announces a choice; setCurrent() (following state) is silent.
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace lark {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QString symbol; // empty: no icon
    };
    SegmentedPicker(const QList<Option> &options, QWidget *parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QAbstractButton *button(int index) const;

protected:
    void changeEvent(QEvent *event) override;

signals:
    // The user chose the option at `index`.
    void chosen(int index);

private:
    void restyle();

    QButtonGroup *m_group;
};

} // namespace lark

#pragma once
// A row of exclusive buttons standing for the options of one value, like a
// segmented control: exactly one option is chosen; the user's choice is
// announced with its index.
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace lark {

class HistoryPicker : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPicker(const QStringList &options, QWidget *parent = nullptr);
    int current() const;
    // Programmatic: no signal.
    void setCurrent(int index);
    QAbstractButton *button(int index) const;
    int count() const;

signals:
    // The user chose an option.
    void chosen(int index);

private:
    QButtonGroup *m_group;
};

} // namespace lark

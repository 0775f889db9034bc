#pragma once
// A segmented picker: a row of exclusive buttons, one of them chosen (the
// first at the start). Only a click of the user announces a choice (also of
// the segment already chosen); setCurrent() (following state) is silent, so
// showing a state never writes it back.
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace lark {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QString symbol; // empty: no icon
    };
    SegmentedPicker(const QList<Option> &options, QWidget *parent = nullptr);
    // Segments with titles only.
    explicit SegmentedPicker(const QStringList &titles, QWidget *parent = nullptr);

    // The chosen segment, -1 when none is.
    int current() const;
    // Out of range: nothing changes.
    void setCurrent(int index);
    // The segment's button (named "segment:<index>"), null out of range.
    QAbstractButton *button(int index) const;
    int count() const;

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

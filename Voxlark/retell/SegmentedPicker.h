#pragma once
// A row of exclusive buttons of a fixed total width standing for a
// segmented picker. Only a click by the user emits currentChanged; setting
// the current segment from the model does not, so a model value is never
// written back to where it came from.
#include <QWidget>

class QButtonGroup;

namespace lark {

class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    SegmentedPicker(const QStringList &titles, int width, QWidget *parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QStringList titles() const { return m_titles; }
    // Presses segment `index` as the user would.
    void click(int index);

signals:
    void currentChanged(int index);

private:
    QStringList m_titles;
    QButtonGroup *m_group;
};

} // namespace lark

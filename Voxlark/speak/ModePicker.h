#pragma once
// A row of mutually exclusive segments of fixed total width. It shows the
// value it is told (setCurrent, silently) and announces only the user's
// choices, so showing a state never writes it back.
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace lark {

class ModePicker : public QWidget
{
    Q_OBJECT
public:
    ModePicker(const QStringList &labels, int width, QWidget *parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QToolButton *segment(int index) const;

signals:
    // The user chose a segment (also the one already chosen).
    void chosen(int index);

private:
    QButtonGroup *m_group;
};

} // namespace lark

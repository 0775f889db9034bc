#pragma once
// The tinted card of detail blocks and comparison columns: a rounded
// rectangle (radius 10) filled with the secondary text colour at 8 %, with a
// 12-point margin around its content.
#include <QWidget>

class QVBoxLayout;

namespace lark {

class TintedBox : public QWidget {
    Q_OBJECT
public:
    explicit TintedBox(int spacing, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

} // namespace lark

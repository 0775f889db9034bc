#pragma once
// A small capsule with a caption on the accent tint (a feed's name on a
// passage card).
#include <QLabel>

namespace lark {

class Chip : public QLabel {
    Q_OBJECT
public:
    explicit Chip(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lark

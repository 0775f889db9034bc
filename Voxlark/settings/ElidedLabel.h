#pragma once
// A one-line label that cuts its text in the middle with "…" when the text is
// wider than the label; text() and the tooltip keep the whole text.
#include <QLabel>

namespace lark {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lark

#pragma once
// The header of a collapsible settings section: a chevron and the title
// across the whole width, the whole rectangle taking clicks; a click flips
// whether the section is open. It is a button to assistive technology.
#include <QAbstractButton>

namespace lark {

class TappableHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit TappableHeader(const QString &title, QWidget *parent = nullptr);

    bool isExpanded() const { return isChecked(); }
    // Silent: only a click announces `toggled`.
    void setExpanded(bool expanded);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lark

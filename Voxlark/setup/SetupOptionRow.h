#pragma once
// One choice in the custom lists of the setup screen: a radio mark, the
// title (with "已安装" when the model is already there) and a wrapping detail
// line. The whole row takes the click.
#include <QAbstractButton>

class QLabel;

namespace lark {

class InkLabel;

class SetupOptionRow : public QAbstractButton {
    Q_OBJECT
public:
    SetupOptionRow(const QString &title, const QString &detail, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setInstalled(bool installed);
    bool isInstalled() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyMark();

    bool m_selected = false;
    bool m_hovering = false;
    QLabel *m_mark;
    InkLabel *m_installed;
};

} // namespace lark

#pragma once
// Passage text for reading: a font (serif by default), extra space between
// lines, selectable and copyable, as tall as its text at the width it is
// given. The text is inserted literally, never read as markup.
#include <QTextEdit>

namespace lark {

class ReadingText : public QTextEdit {
    Q_OBJECT

public:
    ReadingText(const QString &text, const QFont &font, double lineSpacing, QWidget *parent = nullptr);

    void setPlain(const QString &text);
    QString plain() const { return m_text; }
    void setSecondary(bool secondary);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QString m_text;
    double m_lineSpacing;
    bool m_secondary = false;
};

} // namespace lark

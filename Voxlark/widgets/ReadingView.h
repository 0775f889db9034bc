#pragma once
// Plain text for reading: a passage, a guide's paragraph, a bank item's
// text. A given font, extra space between lines, selectable and copyable, as
// tall as its text at the width it is given. The text is inserted literally,
// never read as markup.
#include "widgets/FlowingTextEdit.h"

namespace lark {

class ReadingView : public FlowingTextEdit {
    Q_OBJECT

public:
    ReadingView(const QString &text, const QFont &font, double lineSpacing, QWidget *parent = nullptr);

    QString plain() const { return m_text; }
    double lineSpacing() const { return m_lineSpacing; }
    // Secondary ink, as for a passage shown only for reference.
    void setSecondary(bool secondary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void fill(QTextDocument &document) override;

private:
    QString m_text;
    double m_lineSpacing;
    bool m_secondary = false;
};

} // namespace lark

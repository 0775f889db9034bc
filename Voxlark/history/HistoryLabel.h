#pragma once
// A plain-text label drawn in one ink of the theme, re-resolved whenever the
// palette changes, so score colours follow light and dark. Text is always
// shown as plain text: titles and transcripts come from outside.
#include "widgets/Theme.h"

#include <QLabel>

namespace lark {

class HistoryLabel : public QLabel {
    Q_OBJECT
public:
    explicit HistoryLabel(const QString &text = QString(), Ink ink = {}, QWidget *parent = nullptr);
    void setInk(Ink ink);
    Ink ink() const { return m_ink; }
    // The colour the label draws in now.
    QColor inkColor() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyInk();
    Ink m_ink;
    bool m_applying = false;
};

} // namespace lark

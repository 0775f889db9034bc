#pragma once
// Outside text (names, titles, paths, error replies) as a tooltip, shown as
// typed. Qt renders a tooltip as rich text whenever it looks like markup, so
// a bank named "<img src=…>" or a folder named "<b>…" would show an image
// read from disk or bold type instead of its name.
#include <QString>

class QWidget;

namespace lark {

// The tooltip text that shows `text` exactly: text that might pass for
// markup is escaped into a paragraph that keeps its spaces and lines.
QString plainToolTip(const QString &text);
void setPlainToolTip(QWidget *widget, const QString &text);

} // namespace lark

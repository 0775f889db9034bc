#pragma once
// The small flat button of a single symbol that rows and headers use for a
// side action (reveal a folder, delete a file, turn a month). Its help text is
// both the tooltip and the name a screen reader says; a row that holds many
// such buttons names each one after its item instead.
#include <QString>

class QToolButton;
class QWidget;

namespace lark {

// A raised-on-hover tool button showing `symbol` (Icons' names) at 16 px,
// with `help` as its tooltip and accessible name and the pointing hand as
// its cursor.
QToolButton *iconButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);

} // namespace lark

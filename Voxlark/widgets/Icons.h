#pragma once
// Icons by symbol name. Screens name their icons with the symbol names of the
// product's design ("mic.fill", "books.vertical", ...); one table maps each to
// freedesktop icon names, looked up in the desktop's icon theme with Breeze as
// the fallback theme. The few symbols without a fitting freedesktop icon are
// small SVGs of our own (":/voxlark/icons/<symbol>.svg").
//
// Symbols are monochrome, like text: every icon is recoloured when it is drawn,
// by default in the palette's text colour, so it reads on light and dark
// windows alike and follows a palette change on its next paint. A disabled
// icon is drawn in the tertiary text colour.
#include "widgets/Theme.h"

#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace lark::Icons {

// Sets Breeze as the fallback icon theme and our resource folder as a
// fallback search path. Idempotent; icon() calls it itself.
void install();

// Every symbol of the table, in table order.
QStringList symbols();

// Whether the table knows the symbol.
bool isKnown(const QString &symbol);

// The freedesktop names tried for a symbol, best first; empty for a symbol
// drawn by our own SVG or unknown to the table.
QStringList themeNames(const QString &symbol);

// The resource path of our own SVG for a symbol (":/voxlark/icons/<symbol>.svg"), or
// empty when the symbol comes from the icon theme.
QString resourcePath(const QString &symbol);

// The symbol's icon, drawn in the given ink (primary text by default). An
// unknown symbol, or one no theme provides, gives a null icon.
QIcon icon(const QString &symbol, Ink ink = {});
// Drawn in a fixed colour.
QIcon icon(const QString &symbol, const QColor &color);

// The undecorated source icon (not recoloured), or a null icon.
QIcon sourceIcon(const QString &symbol);

// A pixmap of the symbol, size in device-independent pixels.
QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace lark::Icons

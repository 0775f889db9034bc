#pragma once
// Qt's own texts in Chinese: the file dialog ("查看", "选择", "取消"), the
// context menus of text fields ("复制", "粘贴"), the standard buttons. Qt
// speaks English unless its translation is loaded.
class QTranslator;

namespace lark::QtTranslation {

// Loads Qt's zh_CN translations from Qt's translations folder into the
// application. Gives the installed translator, owned by the application, or
// null when the translations are not installed (Qt's texts stay English).
QTranslator *install();

} // namespace lark::QtTranslation

// Outside text (names, titles, paths, recorded keys) shown exactly as typed:
// in tooltips, which Qt renders as rich text whenever they look like markup;
// in buttons, actions and menus, where Qt takes "&" for a mnemonic; and Qt's
// own texts in Chinese.
#include "pickers/BankBreadcrumb.h"
#include "pickers/BankSort.h"
#include "settings/CatalogModelRow.h"
#include "settings/InstalledModelRow.h"
#include "shortcuts/ShortcutRecorder.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/ButtonText.h"
#include "widgets/PlainToolTip.h"
#include "widgets/QtTranslation.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// What a tooltip shows: Qt renders it as rich text when it might be markup.
QString shownToolTip(const QString &tip)
{
    // Uses the same test as Qt's tooltips to choose between plain and rich text, so the result is
    // what the user reads and not the stored string.
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Going through a document turns entities back into characters, so an escaped tooltip can be
    // compared with the text as typed.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Whether some widget of `root` has a tooltip showing exactly `text`.
bool showsToolTip(const QWidget &root, const QString &text)
{
    // findChildren leaves out the widget it is called on, so the root is added by hand.
    QList<const QWidget *> all{&root};
    for (const QWidget *w : root.findChildren<QWidget *>())
        all << w;
    for (const QWidget *w : all)
        if (!w->toolTip().isEmpty() && shownToolTip(w->toolTip()) == text)
            return true;
    return false;
}

// The samples mix real tags, bare "&" and "<", a plain name, and spaces at the ends and in the
// middle, which HTML would normally collapse.
const QStringList markup = {
    QStringLiteral("<img src=\"file:///etc/hostname\">"),
    QStringLiteral("<b>粗体</b> 名字"),
    QStringLiteral("<font color=red size=6>大红</font>"),
    QStringLiteral("<a href=\"https://example.com\">链接</a>"),
    QStringLiteral("a < b && c > d"),
    QStringLiteral("普通的名字"),
    QStringLiteral("  两端  有空格  "),
};

} // namespace

TEST(PlainToolTip, ShowsEveryTextAsTyped)
{
    for (const QString &text : markup) {
        // Both ways in are checked: the function that returns the tooltip string and the setter
        // that puts it on a widget.
        EXPECT_EQ(shownToolTip(plainToolTip(text)), text) << text.toStdString();
        QWidget w;
        setPlainToolTip(&w, text);
        EXPECT_EQ(shownToolTip(w.toolTip()), text) << text.toStdString();
    }
    // Text that cannot pass for markup is left as it is; empty stays empty.
    EXPECT_EQ(plainToolTip(QStringLiteral("模型目录")), QStringLiteral("模型目录"));
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

TEST(PlainToolTip, NamesFromOutsideShowAsTypedInTheirRowsTooltips)
{
    // The sort settings get a file in a temporary directory, which is removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString &text : markup) {
        SCOPED_TRACE(text.toStdString());
        BankBreadcrumb crumb(QStringLiteral("题库"), BankSortSettings(dir.filePath(QStringLiteral("sort.ini"))));
        crumb.showBank(text, 3);
        EXPECT_TRUE(showsToolTip(crumb, text));

        ASRModel model;
        model.name = QStringLiteral("model");
        // Here the outside text sits in the path, not in the model's name, because the row is
        // expected to show the directory.
        model.directory = QStringLiteral("/models/") + text;
        InstalledModelRow installed(model);
        EXPECT_TRUE(showsToolTip(installed, model.directory));

        CatalogModelRow catalog(CatalogModel(text, ASRModelKind::zipformerTransducer, 10, QStringLiteral("说明")));
        EXPECT_TRUE(showsToolTip(catalog, text));
    }
}

TEST(ButtonText, AmpersandIsACharacterNotAMnemonic)
{
    // Given unescaped, this text would make J the mnemonic and drop the "&" from view.
    const QString name = QStringLiteral("Tom&Jerry");
    QPushButton button(buttonText(name));
    EXPECT_TRUE(button.shortcut().isEmpty()); // no Alt+J
    // The accessible name has mnemonic marks already resolved, so it must come back with the
    // single "&" that was typed.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), name);

    QMenu menu;
    QAction *action = menu.addAction(buttonText(name));
    EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
    // QAction derives the icon text from its text with mnemonic marks removed, so this shows what
    // remains after the escaping is undone.
    EXPECT_EQ(action->iconText(), name);

    // Each ampersand is doubled on its own: a pair that is already there becomes four and is not
    // taken for an escaped one.
    EXPECT_EQ(buttonText(QStringLiteral("A&&B")), QStringLiteral("A&&&&B"));
    EXPECT_EQ(buttonText(QStringLiteral("无")), QStringLiteral("无"));
}

// The key itself becomes the button's text, and a lone "&" would be read as a mnemonic mark unless
// it is escaped on the way.
TEST(ButtonText, ARecordedAmpersandKeyShowsOnTheRecorder)
{
    ShortcutRecorder recorder;
    recorder.setShortcut(KeyShortcut(QStringLiteral("&"), false, false, false, false));
    auto *button = recorder.findChild<QPushButton *>(QStringLiteral("shortcutButton"));
    ASSERT_NE(button, nullptr);
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("&"));
    EXPECT_TRUE(button->shortcut().isEmpty());
}

TEST(QtTranslation, QtsOwnTextsAreChinese)
{
    // Asked before installing, to show that the later change comes from the translator. This
    // relies on no Qt translation being installed yet in the process.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    QTranslator *translator = QtTranslation::install();
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is not installed";
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copy"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // The translator is application-wide, so it is taken out before it is deleted, and tests that
    // run later in this process get the untranslated texts again.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

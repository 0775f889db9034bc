/*
 * Shows the library as a stack of two widgets, the card list or a placeholder for an empty
 * library, above a bottom bar. Clicks leave as signals, and the pane changes its look when the
 * page answers through refresh(), setMessage() or setImporting(). refresh() chooses between list
 * and placeholder by the rows the list holds at that moment, so the rows must be set before it is
 * called.
 */
#include "banks/BankLibraryPane.h"

#include "pickers/LibraryCardList.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/Rule.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lark {

namespace {

QPushButton *flatButton(const QString &symbol, const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(Icons::icon(symbol), text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setFont(larkBody());
    return button;
}

} // namespace

BankLibraryPane::BankLibraryPane(QSet<QString> &expanded, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)), m_list(new LibraryCardList(expanded)),
      m_empty(new EmptyState(QStringLiteral("books.vertical"), QStringLiteral("还没有题库")))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list->setDeleteEnabled(true);
    // The list and the placeholder are made without a parent; the stack adopts them when they are
    // added.
    m_stack->addWidget(m_list);
    buildEmptyState();
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);
    column->addWidget(faintRule(Qt::Horizontal, this));
    buildBottomBar(column);
}

// Offers the two ways to a first bank, the online page and an import, with the accepted JSON
// shapes below. The import button emits the same signal as the one in the bottom bar.
void BankLibraryPane::buildEmptyState()
{
    QPushButton *online =
        m_empty->addButton(QStringLiteral("icloud.and.arrow.down"), QStringLiteral("去在线题库下载"), true);
    online->setObjectName(QStringLiteral("toOnlineBank"));
    connect(online, &QPushButton::clicked, this, &BankLibraryPane::onlineRequested);
    m_emptyImportButton =
        m_empty->addButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("导入 JSON / 题库包"));
    m_emptyImportButton->setObjectName(QStringLiteral("emptyImport"));
    connect(m_emptyImportButton, &QPushButton::clicked, this, &BankLibraryPane::importRequested);
    m_empty->extraArea()->layout()->addWidget(buildFormatHelp(m_empty->extraArea()));
    m_empty->extraArea()->layout()->setContentsMargins(0, 10, 0, 20);
    m_empty->extraArea()->show();
}

QWidget *BankLibraryPane::buildFormatHelp(QWidget *parent)
{
    auto *help = new QFrame(parent);
    help->setObjectName(QStringLiteral("formatHelp"));
    // The selector names this frame, so the labels inside it don't get the background and the
    // round corners as well.
    help->setStyleSheet(QStringLiteral("#formatHelp { background: rgba(128,128,128,0.08); border-radius: 10px; }"));
    auto *helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(12, 12, 12, 12);
    helpColumn->setSpacing(4);
    auto *heading = new QLabel(QStringLiteral("JSON 格式（任选其一）"), help);
    QFont bold = larkMeta();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    helpColumn->addWidget(heading);
    auto *example = new QLabel(help);
    example->setObjectName(QStringLiteral("formatExample"));
    // Plain text keeps the brackets, quotes and line breaks of the JSON as written.
    example->setTextFormat(Qt::PlainText);
    example->setFont(larkMono());
    example->setText(QStringLiteral("[\"第一段文字\", \"第二段文字\"]\n"
                                    "[{\"title\": \"标题\", \"text\": \"正文\"}, …]\n"
                                    "{\"name\": \"题库名\", \"items\": [{\"title\": \"标题\", \"text\": \"正文\"}]}"));
    example->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    helpColumn->addWidget(example);
    auto *fields = new QLabel(QStringLiteral("正文字段也可以叫 content / passage / body / question 等。"), help);
    fields->setObjectName(QStringLiteral("formatFields"));
    fields->setFont(larkMeta());
    helpColumn->addWidget(fields);
    return help;
}

// All the selection buttons stay in the layout; refresh() shows either the select button or the
// other three. The message lies between them and the import button and takes the spare width.
void BankLibraryPane::buildBottomBar(QBoxLayout *column)
{
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->setSpacing(8);
    m_importButton =
        flatButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("导入 JSON / 题库包"), "importButton", this);
    connect(m_importButton, &QPushButton::clicked, this, &BankLibraryPane::importRequested);
    bottom->addWidget(m_importButton);
    // At most three lines; a longer list of errors ends in "…".
    m_message = new InkLabel(QString(), larkBody(), Ink{Tone::secondary}, this);
    m_message->setObjectName(QStringLiteral("libraryMessage"));
    m_message->setMaxLines(3);
    // Ignored keeps a long message from widening the pane: the label gets the width the buttons
    // leave, and its height is worked out from that width.
    QSizePolicy messagePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    messagePolicy.setHeightForWidth(true);
    m_message->setSizePolicy(messagePolicy);
    bottom->addWidget(m_message, 1);
    m_selectAllButton = flatButton(QString(), QStringLiteral("全选"), "selectAll", this);
    connect(m_selectAllButton, &QPushButton::clicked, this, &BankLibraryPane::selectAllRequested);
    bottom->addWidget(m_selectAllButton);
    m_deleteButton = flatButton(QStringLiteral("trash"), QStringLiteral("删除"), "deleteSelected", this);
    connect(m_deleteButton, &QPushButton::clicked, this, &BankLibraryPane::deleteRequested);
    bottom->addWidget(m_deleteButton);
    m_doneButton = flatButton(QString(), QStringLiteral("完成"), "done", this);
    // This button and the select button only ask for a change of mode. They swap when the page
    // calls refresh().
    connect(m_doneButton, &QPushButton::clicked, this, [this] { emit selectingRequested(false); });
    bottom->addWidget(m_doneButton);
    m_selectButton = flatButton(QStringLiteral("checkmark.circle"), QStringLiteral("选择"), "select", this);
    connect(m_selectButton, &QPushButton::clicked, this, [this] { emit selectingRequested(true); });
    bottom->addWidget(m_selectButton);
    column->addLayout(bottom);
}

void BankLibraryPane::refresh(bool selecting, QSet<QString> *selection)
{
    const bool empty = m_list->rows().isEmpty();
    // The cast gives both branches of the conditional one type; the two classes are unrelated
    // apart from their widget base.
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_list);
    // While selecting, the selection is passed on at each call, as its contents may change without
    // the mode changing. Otherwise the list gets nullptr if it is still selecting and is left
    // alone if not.
    if (m_list->isSelecting() != selecting || selecting)
        m_list->setSelection(selecting ? selection : nullptr);
    const qsizetype count = selection ? selection->size() : 0;
    m_selectButton->setVisible(!selecting);
    // An empty library offers nothing to select. The done button doesn't depend on the rows, so
    // selection mode can be left even after the last row has gone.
    m_selectButton->setEnabled(!empty);
    m_selectAllButton->setVisible(selecting);
    m_doneButton->setVisible(selecting);
    m_deleteButton->setVisible(selecting);
    // The number counts selected IDs, so a package is one however many banks it holds: two IDs
    // give "删除 2 项", and none disables the button and drops the number.
    m_deleteButton->setEnabled(count > 0);
    m_deleteButton->setText(count == 0 ? QStringLiteral("删除") : QStringLiteral("删除 %1 项").arg(count));
}

void BankLibraryPane::setMessage(const QString &text, const Ink &ink)
{
    // Text and ink change together, so that a notice can't appear in the colour of the error
    // before it.
    m_message->setText(text);
    m_message->setInk(ink);
}

void BankLibraryPane::setImporting(bool importing)
{
    // Both buttons are switched because the placeholder shows its own beside the one in the bar.
    // This stops clicks; the page also refuses a second import itself.
    m_importButton->setEnabled(!importing);
    m_emptyImportButton->setEnabled(!importing);
}

} // namespace lark

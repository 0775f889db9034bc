/*
 * Builds the pane for one open bank: name row, count and description lines, the list of texts
 * beside a scrolled detail area, buttons and a message line. What the learner does leaves as
 * signals; the pane changes no bank data itself. List rows go from BankItemListModel, which holds
 * the texts and answers role queries, to ItemRowDelegate, which paints a row from those answers.
 * The constructor runs the three build functions from top to bottom, since each adds its widgets
 * to the end of the same column.
 */
#include "banks/BankItemsPane.h"

#include "pickers/BankSort.h"
#include "widgets/Icons.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Rule.h"
#include "widgets/Theme.h"
#include "widgets/VisibleRowsList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace lark {

namespace {

// Starting at Qt::UserRole keeps these clear of Qt's own roles, such as DisplayRole, which carries
// the title.
enum Role { IDRole = Qt::UserRole, CaptionRole, AudioRole };

// One text of the list: its title on one line, and below it "{count} 字"
// with a speaker for a text that has a sample reading.
class ItemRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Must leave room for what paint() draws. With a title height of 20 and a body height of
        // 16 this gives 50; paint() insets 6 above and 3 below and uses 20 + 2 + 16 = 38 of the
        // remaining 41.
        return {280, 3 + QFontMetrics(larkTitle2()).height() + 2 + QFontMetrics(larkBody()).height() + 3 + 6};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // Leaves the style just the row's background and selection to draw, as both lines are
        // painted by hand below. Without a widget there is no style, and the background is
        // skipped.
        base.text.clear();
        base.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        const QColor primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
        // On a selected row the caption and the speaker take the title's colour, to go with the
        // highlight behind them.
        const QColor secondary = selected ? primary : Theme::color(Tone::secondary, palette);
        QRect r = option.rect.adjusted(8, 6, -8, -3);
        painter->save();
        painter->setFont(larkTitle2());
        painter->setPen(primary);
        const QFontMetrics titleMetrics(larkTitle2());
        painter->drawText(QRect(r.left(), r.top(), r.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width()));
        const int second = r.top() + titleMetrics.height() + 2;
        painter->setFont(larkBody());
        painter->setPen(secondary);
        const QString caption = index.data(CaptionRole).toString();
        const QFontMetrics bodyMetrics(larkBody());
        painter->drawText(QRect(r.left(), second, r.width(), bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          caption);
        if (index.data(AudioRole).toBool()) {
            // The speaker follows the caption by 4 pixels and is centred on its line: a body
            // height of 18 puts the 14-pixel icon 2 pixels down.
            const int x = r.left() + bodyMetrics.horizontalAdvance(caption) + 4;
            const int size = 14;
            painter->drawPixmap(x, second + (bodyMetrics.height() - size) / 2,
                                Icons::pixmap(QStringLiteral("speaker.wave.2"), size, secondary,
                                              painter->device()->devicePixelRatioF()));
        }
        // The view uses one painter for row after row, so font and pen must go back to what they
        // were.
        painter->restore();
    }
};

} // namespace

QList<BankItem> BankItemListModel::setItems(const QList<BankItem> &items)
{
    // Texts and counts change together between the two reset calls, so the view can't ask for a
    // row that only one of them has. -1 marks a text not counted yet. The old list is handed back,
    // so the caller chooses when a large one is freed.
    beginResetModel();
    QList<BankItem> old = std::exchange(m_items, items);
    m_counts.assign(size_t(items.size()), -1);
    endResetModel();
    return old;
}

int BankItemListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant BankItemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const BankItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return item.title;
    case Qt::ToolTipRole: return plainToolTip(item.title);
    case IDRole: return item.id;
    case CaptionRole:
    case Qt::AccessibleDescriptionRole: {
        // m_counts is mutable so that this const method can fill it in. It has one entry per text,
        // so the row check above covers it too. A count of 0 is kept like any other, as only a
        // negative one is computed.
        int &count = m_counts[size_t(index.row())];
        if (count < 0)
            count = characterCount(item.text);
        return QStringLiteral("%1 字").arg(count);
    }
    case AudioRole: return item.audio.has_value();
    default: return {};
    }
}

BankItemsPane::BankItemsPane(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    buildNameRows(column);
    buildWorkArea(column);
    buildButtons(column);
}

void BankItemsPane::buildNameRows(QBoxLayout *column)
{
    auto *nameRow = new QHBoxLayout;
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(QStringLiteral("名称"));
    m_nameField->setFont(larkTitle2Bold());
    connect(m_nameField, &QLineEdit::returnPressed, this, &BankItemsPane::renameRequested);
    // textEdited reports typing but not setText(), so the page can fill in a name without getting
    // nameEdited back.
    connect(m_nameField, &QLineEdit::textEdited, this, &BankItemsPane::nameEdited);
    nameRow->addWidget(m_nameField, 1);
    m_saveName = new QPushButton(QStringLiteral("保存名称"), this);
    m_saveName->setObjectName(QStringLiteral("saveName"));
    connect(m_saveName, &QPushButton::clicked, this, &BankItemsPane::renameRequested);
    nameRow->addWidget(m_saveName);
    column->addLayout(nameRow);

    m_countLine = new QLabel(this);
    m_countLine->setObjectName(QStringLiteral("countLine"));
    m_countLine->setFont(larkMeta());
    column->addWidget(m_countLine);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("bankDescription"));
    // Plain text, so that markup characters in a description are shown as they are.
    m_description->setTextFormat(Qt::PlainText);
    m_description->setFont(larkMeta());
    m_description->setWordWrap(true);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_description);
}

void BankItemsPane::buildWorkArea(QBoxLayout *column)
{
    auto *work = new QHBoxLayout;
    work->setSpacing(0);
    m_itemList = new VisibleRowsList(this);
    m_itemList->setObjectName(QStringLiteral("itemList"));
    m_itemList->setFixedWidth(300);
    m_itemList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A view does not take ownership of its delegate, so the list is made the parent.
    m_itemList->setItemDelegate(new ItemRowDelegate(m_itemList));
    // Lets the view measure one row for all of them, which holds because sizeHint() ignores its
    // index.
    m_itemList->setUniformItemSizes(true);
    m_itemList->setFrameShape(QFrame::NoFrame);
    m_itemList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_itemModel = new BankItemListModel(m_itemList);
    m_itemList->setModel(m_itemModel);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_itemList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BankItemsPane::selectionEdited);
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        // Works only while the list has the focus, so Backspace in the name field still edits the
        // name.
        auto *shortcut = new QShortcut(keys, m_itemList, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &BankItemsPane::deleteRequested);
    }
    work->addWidget(m_itemList);
    work->addWidget(faintRule(Qt::Vertical, this));
    m_detailScroll = new QScrollArea(this);
    m_detailScroll->setObjectName(QStringLiteral("detail"));
    // The detail follows the width of the viewport; with no horizontal bar, its content has to fit
    // that width or wrap.
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detail = new QWidget;
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(12, 12, 12, 12);
    m_detailLayout->setSpacing(8);
    // The scroll area takes ownership of m_detail, which was made without a parent.
    m_detailScroll->setWidget(m_detail);
    work->addWidget(m_detailScroll, 1);
    column->addLayout(work, 1);
}

void BankItemsPane::buildButtons(QBoxLayout *column)
{
    auto *buttons = new QHBoxLayout;
    m_selectAllItems = new QPushButton(QStringLiteral("全选"), this);
    m_selectAllItems->setObjectName(QStringLiteral("selectAllItems"));
    connect(m_selectAllItems, &QPushButton::clicked, this, &BankItemsPane::selectAllRequested);
    buttons->addWidget(m_selectAllItems);
    m_deleteItems = new QPushButton(QStringLiteral("删除所选"), this);
    m_deleteItems->setObjectName(QStringLiteral("deleteItems"));
    connect(m_deleteItems, &QPushButton::clicked, this, &BankItemsPane::deleteRequested);
    buttons->addWidget(m_deleteItems);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("itemsMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(larkBody());
    m_message->setWordWrap(true);
    m_message->hide();
    column->addWidget(m_message);
}

} // namespace lark

// The open-bank half of the bank management page: renaming, the texts with
// their detail and sample reading, deleting texts and the hand-over to
// practice.
#include "banks/BankView.h"

#include "banks/BankItemsPane.h"

#include "audio/AudioPlayback.h"
#include "content/BankStore.h"
#include "content/PassageCandidate.h"
#include "pickers/BankBreadcrumb.h"
#include "pickers/BankSort.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "util/ErrorText.h"
#include "util/Text.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/Icons.h"
#include "widgets/PlainToolTip.h"
#include "widgets/ReadingView.h"
#include "widgets/Rule.h"
#include "widgets/SamplePlayer.h"
#include "widgets/Theme.h"
#include "widgets/VisibleRowsList.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace lark {

namespace {

// Empties a layout with everything it holds, the widgets of nested rows
// included: deleting a nested layout alone would leave its widgets behind
// on the parent, still drawn and still clickable.
void clearDetailLayout(QLayout *layout)
{
    while (QLayoutItem *child = layout->takeAt(0)) {
        if (QLayout *inner = child->layout())
            clearDetailLayout(inner);
        delete child->widget();
        delete child;
    }
}

} // namespace

void BankView::connectItemsPane()
{
    connect(m_itemsPane, &BankItemsPane::renameRequested, this, &BankView::rename);
    connect(m_itemsPane, &BankItemsPane::nameEdited, this, [this] { refreshItems(); });
    connect(m_itemsPane, &BankItemsPane::selectionEdited, this, [this] { itemSelectionEdited(); });
    connect(m_itemsPane, &BankItemsPane::deleteRequested, this, &BankView::confirmDeleteItems);
    connect(m_itemsPane, &BankItemsPane::selectAllRequested, this, [this] {
        QSet<QString> all;
        const BankCollection *bank = opened();
        if (bank) {
            all.reserve(bank->items.size());
            for (const BankItem &item : bank->items)
                all.insert(item.id);
        }
        m_selectedItemIDs = std::move(all);
        m_everyItemSelectedOf = bank ? bank->items : QList<BankItem>();
        refreshItems();
    });
}

void BankView::refreshItems()
{
    const BankCollection *bank = opened();
    if (!bank)
        return;
    const QString trimmed = text::trimmedSpacesAndTabs(m_nameField->text());
    m_saveName->setEnabled(!trimmed.isEmpty() && m_nameField->text() != bank->name);
    m_countLine->setText(QStringLiteral("%1 条内容 · 可用于「每日朗诵」和「复述练习」").arg(bank->items.size()));
    QPalette secondary = m_countLine->palette();
    secondary.setColor(QPalette::WindowText, Theme::color(Tone::secondary, palette()));
    m_countLine->setPalette(secondary);
    m_description->setPalette(secondary);
    m_description->setText(breakAnywhere(bank->description.value_or(QString())));
    m_description->setVisible(bank->description.has_value());
    rebuildItemList();
    m_selectAllItems->setEnabled(!bank->items.isEmpty());
    m_deleteItems->setEnabled(!m_selectedItemIDs.isEmpty());
    m_deleteItems->setText(m_selectedItemIDs.isEmpty()
                               ? QStringLiteral("删除所选")
                               : QStringLiteral("删除所选（%1）").arg(m_selectedItemIDs.size()));
    m_deleteItems->setIcon(Icons::icon(QStringLiteral("trash"),
                                       m_deleteItems->isEnabled() ? ScorePalette::record.ink() : Ink{Tone::tertiary}));
    refreshDetail();
}

void BankView::rebuildItemList()
{
    const BankCollection *bank = opened();
    const BankSortSettings settings = m_breadcrumb->settings();
    const std::pair<int, bool> order{int(settings.itemSort()), settings.itemAscending()};
    const QList<BankItem> source = bank ? bank->items : QList<BankItem>();
    // Sorting and comparing every text again on each click would cost more
    // than the click; the list changes only with the bank or the order.
    if (source != m_listedSource || m_listedOrder != order || m_itemModel->rowCount() != m_listedItems.size()) {
        const QList<BankItem> items = itemSort::sorted(ItemSort(order.first), source, order.second);
        retire(std::exchange(m_listedSource, source));
        m_listedOrder = order;
        if (items != m_listedItems || m_itemModel->rowCount() != items.size()) {
            retire(std::exchange(m_listedItems, items));
            m_updatingList = true;
            retire(m_itemModel->setItems(m_listedItems));
            m_updatingList = false;
        }
    }
    showItemSelection();
}

void BankView::forgetListedItems()
{
    // The list of a bank no longer open holds every one of its texts; the
    // next bank starts from an empty list, which also spares comparing a
    // freshly read bank with the last one text by text.
    retire(std::exchange(m_listedSource, {}));
    retire(std::exchange(m_listedItems, {}));
    m_listedOrder.reset();
    m_updatingList = true;
    retire(m_itemModel->setItems({}));
    m_updatingList = false;
}

bool BankView::everyItemSelected() const
{
    const BankCollection *bank = opened();
    return bank && !bank->items.isEmpty() && m_everyItemSelectedOf.isSharedWith(bank->items);
}

void BankView::showItemSelection()
{
    // One range per run of selected rows: selecting every text of a large
    // bank is a single range, not one merge per row.
    QItemSelection wanted;
    const qsizetype rows = m_listedItems.size();
    if (everyItemSelected() && m_listedSource.isSharedWith(m_everyItemSelectedOf)) {
        // Every text of the listed bank: no id needs looking up.
        wanted.select(m_itemModel->index(0), m_itemModel->index(int(rows - 1)));
    } else {
        qsizetype start = -1;
        for (qsizetype row = 0; row <= rows; ++row) {
            const bool selected = row < rows && m_selectedItemIDs.contains(m_listedItems.at(row).id);
            if (selected && start < 0) {
                start = row;
            } else if (!selected && start >= 0) {
                wanted.select(m_itemModel->index(int(start)), m_itemModel->index(int(row - 1)));
                start = -1;
            }
        }
    }
    QItemSelectionModel *model = m_itemList->selectionModel();
    if (model->selection() == wanted)
        return;
    m_updatingList = true;
    model->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_updatingList = false;
    m_itemList->viewport()->update();
}

void BankView::itemSelectionEdited()
{
    if (m_updatingList)
        return;
    QSet<QString> ids;
    for (const QItemSelectionRange &range : m_itemList->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            ids.insert(m_listedItems.at(row).id);
    m_selectedItemIDs = ids;
    m_everyItemSelectedOf.clear();
    refreshItems();
}

void BankView::refreshDetail()
{
    const BankCollection *bank = opened();
    const BankItem *shown = nullptr;
    if (bank && m_selectedItemIDs.size() < 2)
        for (const BankItem &item : bank->items)
            if (m_selectedItemIDs.contains(item.id)) {
                shown = &item;
                break;
            }
    const QString key = shown ? QStringLiteral("item:") + shown->id + u'\n' + shown->title + u'\n' + shown->text + u'\n'
                                    + shown->audio.value_or(QString())
                              : QStringLiteral("count:%1").arg(m_selectedItemIDs.size());
    if (key == m_detailKey)
        return;
    m_detailKey = key;
    // The sample player goes with the detail it belongs to, which stops the
    // sample (another text shown, or none, or several).
    clearDetailLayout(m_detailLayout);
    m_samplePlayer = nullptr;
    if (!shown) {
        auto *hint =
            new QLabel(m_selectedItemIDs.size() >= 2 ? QStringLiteral("已选 %1 条内容").arg(m_selectedItemIDs.size())
                                                     : QStringLiteral("选择左侧一条内容查看（Ctrl / Shift 可多选）"),
                       m_detail);
        hint->setObjectName(QStringLiteral("detailHint"));
        hint->setFont(larkBody());
        QPalette p = hint->palette();
        p.setColor(QPalette::WindowText, Theme::color(Tone::secondary, palette()));
        hint->setPalette(p);
        m_detailLayout->addWidget(hint);
        m_detailLayout->addStretch(1);
        return;
    }
    const BankItem item = *shown;
    const BankCollection owner = *bank;
    auto *title = new QLabel(m_detail);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setFont(larkHeading());
    // A title with no place to break wraps anywhere, inside the pane.
    setWrappingText(title, item.title);
    m_detailLayout->addWidget(title);
    auto *actions = new QHBoxLayout;
    auto *toReadAloud = new QPushButton(Icons::icon(QStringLiteral("book")), QStringLiteral("去朗读"), m_detail);
    toReadAloud->setObjectName(QStringLiteral("toReadAloud"));
    toReadAloud->setEnabled(m_readAloud != nullptr);
    connect(toReadAloud, &QPushButton::clicked, this, [this, item, owner] { startReadAloud(item, owner); });
    actions->addWidget(toReadAloud);
    auto *toRetell =
        new QPushButton(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath")), QStringLiteral("去复述"), m_detail);
    toRetell->setObjectName(QStringLiteral("toRetell"));
    connect(toRetell, &QPushButton::clicked, this, [this, item, owner] { startRetell(item, owner); });
    actions->addWidget(toRetell);
    actions->addStretch(1);
    m_detailLayout->addLayout(actions);
    if (item.audio) {
        m_samplePlayer = new SamplePlayer(*item.audio, *m_sample, true, false, m_detail);
        m_samplePlayer->setDataFolder(m_app.userURL());
        m_detailLayout->addWidget(m_samplePlayer);
    }
    auto *text = new ReadingView(item.text, Theme::sansFont(18), 6, m_detail);
    text->setObjectName(QStringLiteral("detailText"));
    m_detailLayout->addWidget(text);
    m_detailLayout->addStretch(1);
}

void BankView::setSelectedItemIDs(const QSet<QString> &ids)
{
    m_selectedItemIDs = ids;
    m_everyItemSelectedOf.clear();
    refreshItems();
}

void BankView::rename()
{
    const BankCollection *bank = opened();
    if (!bank)
        return;
    const QString trimmed = text::trimmedSpacesAndTabs(m_nameField->text());
    if (trimmed.isEmpty())
        return;
    BankCollection renamed = *bank;
    renamed.name = trimmed;
    persist(renamed);
}

void BankView::persist(const BankCollection &bank)
{
    if (const std::optional<QString> moving = AppActivity::of(m_app).dataMoveRefusal()) {
        m_message = *moving;
        reload();
        return;
    }
    try {
        BankStore(m_app.userURL()).save(bank);
        m_message.reset();
    } catch (const std::exception &) {
        m_message = QStringLiteral("保存失败：") + errorText(std::current_exception());
        reload();
        return;
    }
    // What was just written is the open bank: reading a large bank back
    // would cost as much as writing it again.
    if (m_openID && *m_openID == bank.id) {
        // A read of the bank still under way would bring back what was
        // there before this save.
        dropReread();
        if (m_openBank)
            retire(std::move(m_openBank->items));
        m_openBank = bank;
    }
    reloadLibrary(false);
}

void BankView::confirmDeleteItems()
{
    if (m_selectedItemIDs.isEmpty())
        return;
    PresenterQuestion question;
    question.message = QStringLiteral("删除所选的 %1 条内容？").arg(m_selectedItemIDs.size());
    question.buttons = {{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    QPointer<BankView> self(this);
    m_presenter.ask(question, [self](int answer) {
        if (self && answer == 0)
            self->deleteSelectedItems();
    });
}

void BankView::deleteSelectedItems()
{
    const BankCollection *bank = opened();
    if (!bank)
        return;
    // The kept texts are gathered afresh: removing from a copy of a large
    // bank would first copy every text.
    BankCollection kept;
    kept.id = bank->id;
    kept.name = bank->name;
    kept.importedAt = bank->importedAt;
    kept.hasFixedID = bank->hasFixedID;
    kept.description = bank->description;
    // After "全选" on this very bank nothing is kept, and no id needs
    // looking up.
    const bool everything = everyItemSelected();
    QSet<QString> doomed = std::exchange(m_selectedItemIDs, {});
    m_everyItemSelectedOf.clear();
    if (!everything)
        for (const BankItem &item : bank->items)
            if (!doomed.contains(item.id))
                kept.items.append(item);
    m_retiredIDs.append(std::move(doomed));
    persist(kept);
}

void BankView::startReadAloud(const BankItem &item, const BankCollection &bank)
{
    if (!m_readAloud)
        return;
    if (m_readAloud->isBusy()) {
        m_message = QStringLiteral("每日朗诵正在录音或打分，请先完成");
        refreshMessages();
        return;
    }
    m_message.reset();
    m_sample->stop();
    if (!m_readAloud->select(PassageCandidate::fromBank(bank, item))) {
        m_message = QStringLiteral("每日朗诵正在录音或打分，请先完成");
        refreshMessages();
        return;
    }
    refreshMessages();
    m_app.setSelection(SidebarItem::module(ModuleKind::readAloud));
}

void BankView::startRetell(const BankItem &item, const BankCollection &bank)
{
    const RetellSource source{std::nullopt, NewsSource(item.title, bank.articleLink(item), item.text, item.audio)};
    if (m_retell && m_retell->isBusy()) {
        m_message = QStringLiteral("复述练习正在录音或打分，请先完成");
        refreshMessages();
        return;
    }
    m_message.reset();
    m_sample->stop();
    refreshMessages();
    if (m_retell) {
        if (!m_retell->begin(source)) {
            m_message = QStringLiteral("复述练习正在录音或打分，请先完成");
            refreshMessages();
            return;
        }
    } else {
        // The retell page takes a passage handed over here when it appears.
        m_app.setPendingRetell(source);
    }
    m_app.setSelection(SidebarItem::module(ModuleKind::retell));
}

} // namespace lark

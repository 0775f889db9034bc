#pragma once
// The open-bank half of the bank management page: the name row, the count
// and description lines, the list of the bank's texts beside the detail of
// the shown one, the select-all and delete buttons and the message line. It
// holds no state of the page: the page fills it and acts on its signals.
#include "content/BankItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QWidget>
#include <vector>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lark {

// The texts of the open bank in list order, one row each. Rows cost nothing
// until the list draws them: a caption's character count is made the first
// time it is asked for, so a bank of 100,000 texts opens without counting
// them all.
class BankItemListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Gives back the texts it held, for the page to let go of.
    QList<BankItem> setItems(const QList<BankItem> &items);
    const QList<BankItem> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<BankItem> m_items;
    mutable std::vector<int> m_counts;
};

class BankItemsPane : public QWidget {
    Q_OBJECT
public:
    explicit BankItemsPane(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_nameField; }
    QPushButton *saveName() const { return m_saveName; }
    QLabel *countLine() const { return m_countLine; }
    QLabel *description() const { return m_description; }
    QListView *itemList() const { return m_itemList; }
    BankItemListModel *itemModel() const { return m_itemModel; }
    QWidget *detail() const { return m_detail; }
    QVBoxLayout *detailLayout() const { return m_detailLayout; }
    QPushButton *selectAllItems() const { return m_selectAllItems; }
    QPushButton *deleteItems() const { return m_deleteItems; }
    QLabel *message() const { return m_message; }

signals:
    // Return in the name field or "保存名称".
    void renameRequested();
    void nameEdited();
    void selectAllRequested();
    // "删除所选", or the delete command in the list.
    void deleteRequested();
    // The learner changed the list's selection.
    void selectionEdited();

private:
    void buildNameRows(QBoxLayout *column);
    void buildWorkArea(QBoxLayout *column);
    void buildButtons(QBoxLayout *column);

    QLineEdit *m_nameField = nullptr;
    QPushButton *m_saveName = nullptr;
    QLabel *m_countLine = nullptr;
    QLabel *m_description = nullptr;
    QListView *m_itemList = nullptr;
    BankItemListModel *m_itemModel = nullptr;
    QScrollArea *m_detailScroll = nullptr;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPushButton *m_selectAllItems = nullptr;
    QPushButton *m_deleteItems = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace lark

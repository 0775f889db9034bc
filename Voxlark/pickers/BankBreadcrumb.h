#pragma once
// The path bar of the bank pages: a root button (bold and disabled at the
// library, a way back while a bank is open), the open bank's name and number
// of texts, and the sort menu of banks or of texts. The stored sort choices
// are read and written here, so both pages share them.
#include "pickers/BankSort.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace lark {

class SortMenu;

class BankBreadcrumb : public QWidget {
    Q_OBJECT
public:
    BankBreadcrumb(const QString &rootTitle, BankSortSettings settings, QWidget *parent = nullptr);

    // The library (no bank) or the open bank's name and number of texts.
    void showLibrary();
    void showBank(const QString &name, int count);

    QToolButton *rootButton() const { return m_root; }
    SortMenu *sortMenu() const { return m_sort; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *countLabel() const { return m_count; }
    const BankSortSettings &settings() const { return m_settings; }

signals:
    void rootClicked();
    // A sort key or direction was chosen and stored.
    void sortChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshMenu();
    void applyLook();

    BankSortSettings m_settings;
    bool m_bankShown = false;
    QToolButton *m_root;
    QLabel *m_chevron;
    QLabel *m_name;
    QLabel *m_count;
    SortMenu *m_sort;
};

} // namespace lark

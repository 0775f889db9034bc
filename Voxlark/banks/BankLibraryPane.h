#pragma once
// The library half of the bank management page: the card list of banks and
// packages (or, with none, the placeholder with the format help), and the
// bottom bar with import, the page's message and the selection buttons. It
// holds no state of the page: the page tells it what to show and acts on
// its signals.
#include <QSet>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QPushButton;
class QStackedWidget;

namespace lark {

class EmptyState;
class InkLabel;
class LibraryCardList;
struct Ink;

class BankLibraryPane : public QWidget {
    Q_OBJECT
public:
    // expanded: the page's set of expanded package and folder rows.
    explicit BankLibraryPane(QSet<QString> &expanded, QWidget *parent = nullptr);

    LibraryCardList *list() const { return m_list; }
    InkLabel *message() const { return m_message; }
    // The bottom bar and the placeholder for the rows the list holds, in or
    // out of selection mode with the page's selection.
    void refresh(bool selecting, QSet<QString> *selection);
    void setMessage(const QString &text, const Ink &ink);
    // The import buttons are off while files are imported.
    void setImporting(bool importing);

signals:
    void importRequested();
    void onlineRequested();
    void selectingRequested(bool selecting);
    void selectAllRequested();
    void deleteRequested();

private:
    void buildEmptyState();
    QWidget *buildFormatHelp(QWidget *parent);
    void buildBottomBar(QBoxLayout *column);

    QStackedWidget *m_stack;
    LibraryCardList *m_list;
    EmptyState *m_empty;
    InkLabel *m_message = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_emptyImportButton = nullptr;
    QPushButton *m_selectButton = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_doneButton = nullptr;
};

} // namespace lark

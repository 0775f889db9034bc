#pragma once
// The placeholder of an empty pane: a large faint symbol above a title,
// centred in whatever space it is given.
#include <QWidget>

class QLabel;

namespace lark {

class HistoryEmptyState : public QWidget {
    Q_OBJECT
public:
    HistoryEmptyState(const QString &symbol, const QString &title, QWidget *parent = nullptr);
    QString title() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();
    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_title;
};

} // namespace lark

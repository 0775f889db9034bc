#pragma once
// The pull-down through which the user picks a sort key and a direction:
// labelled with the key in force and an arrow, one entry per key (a check mark
// on the one in force), then "升序" and "降序". It keeps no state of its own:
// the page sets what is in force and stores what the user picks.
#include <QList>
#include <QString>
#include <QToolButton>

class QMenu;

namespace lark {

class SortMenu : public QToolButton {
    Q_OBJECT
public:
    struct Key {
        QString rawValue;
        QString title;
    };

    explicit SortMenu(QWidget *parent = nullptr);

    // The keys offered in menu order, the one in force and the direction.
    void setState(QList<Key> keys, const QString &current, bool ascending);
    const QString &current() const { return m_current; }
    bool ascending() const { return m_ascending; }

    // The menu's entries as they are now: keys, a separator, the directions.
    QMenu *entries() const { return m_menu; }

    // "{title} ↑" or "{title} ↓".
    static QString label(const QString &title, bool ascending);

signals:
    // The user chose a key (also the one in force); the direction stays.
    void picked(const QString &rawValue);
    // The user chose "升序" (true) or "降序" (false); the key stays.
    void directionPicked(bool ascending);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    QList<Key> m_keys;
    QString m_current;
    bool m_ascending = true;
    QMenu *m_menu;
};

} // namespace lark

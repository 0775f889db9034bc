#pragma once
// The base of every object a screen observes (application state, sessions,
// players, the updater): one signal that names the field that changed, and
// setters that stay silent when the new value equals the stored one.
#include <QObject>

#include <utility>

namespace lark {

class Observable : public QObject {
    Q_OBJECT

public:
    explicit Observable(QObject *parent = nullptr);

signals:
    // `field` is a value of the subclass's own `enum Field`.
    void changed(int field);

protected:
    // Stores the value; announces the field only when it differs from the
    // stored one. Returns whether it did.
    template <class T, class U>
    bool assign(T &slot, U &&value, int field)
    {
        assertMainThread();
        if (slot == value) {
            slot = std::forward<U>(value);
            return false;
        }
        slot = std::forward<U>(value);
        emit changed(field);
        return true;
    }

    // Observables are read and written by the views, which live on the GUI
    // thread; a write from anywhere else is a programming error.
    void assertMainThread() const;
};

} // namespace lark

#pragma once
// The base of every object a screen observes (application state, sessions,
// players, the updater): one signal that names the field that changed, and
// setters that stay silent when the new value equals the stored one.
//
// Each observable names its fields with its own `enum class Field`; a view
// learns of a change through observe(), which hands its handler the sender's
// own Field. A handler written for another class's fields, or for a bare
// number, does not compile, and a switch over the Field is checked for
// completeness by the compiler.
#include <QObject>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace lark {

// An `enum class`: its values convert to nothing, not even to a number.
template <class E>
concept ScopedEnum = std::is_enum_v<E> && !std::is_convertible_v<E, std::underlying_type_t<E>>;

class Observable : public QObject {
    Q_OBJECT

public:
    explicit Observable(QObject *parent = nullptr);

signals:
    // `field` is a value of the subclass's own `Field`. Nobody connects to
    // this directly: observe() is the typed way in.
    void changed(int field);

protected:
    // Stores the value; announces the field only when it differs from the
    // stored one. Returns whether it did.
    template <class T, class U, ScopedEnum F>
    bool assign(T &slot, U &&value, F field)
    {
        assertMainThread();
        if (slot == value) {
            slot = std::forward<U>(value);
            return false;
        }
        slot = std::forward<U>(value);
        announce(field);
        return true;
    }

    // Announces a field whose value is not compared (functions, changes in
    // place).
    template <ScopedEnum F>
    void announce(F field)
    {
        emit changed(static_cast<int>(field));
    }

    // Observables are read and written by the views, which live on the GUI
    // thread; a write from anywhere else is a programming error.
    void assertMainThread() const;
};

// An observable class with its own named fields.
template <class S>
concept ObservableWithFields = std::derived_from<S, Observable> && requires
{
    typename S::Field;
} && ScopedEnum<typename S::Field>;

// What may hear the changes of `S`: a callable taking `S::Field`, or one
// taking nothing (it hears every field).
template <class Handler, class S>
concept FieldHandler =
    ObservableWithFields<S> &&(std::invocable<Handler &, typename S::Field> || std::invocable<Handler &>);

// Calls `handler` on `receiver`'s thread with each field `sender` announces,
// until either of them is destroyed; the connection dies with the receiver
// as any Qt connection with a context does.
template <ObservableWithFields S, FieldHandler<S> Handler>
QMetaObject::Connection observe(const S *sender, const QObject *receiver, Handler handler)
{
    using Field = typename S::Field;
    return QObject::connect(sender, &Observable::changed, receiver, [handler = std::move(handler)](int field) mutable {
        if constexpr (std::invocable<Handler &, Field>)
            std::invoke(handler, static_cast<Field>(field));
        else
            std::invoke(handler);
    });
}

// The same with a member function of the receiver taking the sender's Field.
template <ObservableWithFields S, std::derived_from<QObject> R>
QMetaObject::Connection observe(const S *sender, R *receiver, void (R::*slot)(typename S::Field))
{
    return observe(sender, receiver, [receiver, slot](typename S::Field field) { (receiver->*slot)(field); });
}

} // namespace lark

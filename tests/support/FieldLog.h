#pragma once
// Every field an observable announces, in order, typed as the observable's
// own Field: what a test reads to see which changes were told and how often.
//
//     FieldLog<AppState> log(*app);
//     app->setSelection(SidebarItem::history());
//     EXPECT_EQ(log.count(AppState::Field::Selection), 1);
#include "state/Observable.h"

#include <QList>
#include <QObject>

namespace lark::test {

template <ObservableWithFields S>
class FieldLog {
public:
    using Field = typename S::Field;

    explicit FieldLog(const S &sender)
        : m_connection(observe(&sender, &sender, [this](Field field) { m_fields.append(field); }))
    {}
    ~FieldLog() { QObject::disconnect(m_connection); }
    FieldLog(const FieldLog &) = delete;
    FieldLog &operator=(const FieldLog &) = delete;

    const QList<Field> &fields() const { return m_fields; }
    qsizetype size() const { return m_fields.size(); }
    qsizetype count(Field field) const { return m_fields.count(field); }
    bool contains(Field field) const { return m_fields.contains(field); }
    void clear() { m_fields.clear(); }

private:
    QList<Field> m_fields;
    QMetaObject::Connection m_connection;
};

} // namespace lark::test

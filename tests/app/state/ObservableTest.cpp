// Change notices are typed by their sender: a subscriber hears the sender's
// own fields, a handler written for another class's fields or for a bare
// number is refused at compile time, and a subscription ends with its
// receiver.
#include "state/Observable.h"
#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellGuideLoader.h"
#include "sessions/RetellSession.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/ConnectionTest.h"
#include "state/LocalModelFiles.h"
#include "state/ModelFolderSizes.h"
#include "state/SpeechModelDownloads.h"
#include "state/UiPrefs.h"
#include "update/SetupRunner.h"
#include "update/Updater.h"

#include <gtest/gtest.h>

#include <QList>
#include <QObject>

#include <memory>
#include <utility>

namespace lark::test {
namespace {

// Whether observe(sender, receiver, handler) is well-formed for a sender of
// class S.
template <class S, class Handler>
concept SubscribableWith = requires(const S *sender, QObject *receiver, Handler handler)
{
    observe(sender, receiver, std::move(handler));
};

template <class A, class B>
concept EqualityComparableAcross = requires(const A &a, const B &b)
{
    a == b;
};

// Every observable of the application names its fields with an enum class.
static_assert(ObservableWithFields<AppState>);
static_assert(ObservableWithFields<UiPrefs>);
static_assert(ObservableWithFields<AppActivity>);
static_assert(ObservableWithFields<ProfileConnectionTest>);
static_assert(ObservableWithFields<ModelFolderSizes>);
static_assert(ObservableWithFields<SpeechModelDownloads>);
static_assert(ObservableWithFields<LocalModelFiles>);
static_assert(ObservableWithFields<Updater>);
static_assert(ObservableWithFields<SetupRunner>);
static_assert(ObservableWithFields<ReadAloudSession>);
static_assert(ObservableWithFields<RetellSession>);
static_assert(ObservableWithFields<RetellGuideLoader>);
static_assert(ObservableWithFields<DiarySession>);

// A plain enum would compare with any number, and so with another class's
// field; such a class cannot be observed.
class PlainFieldObservable : public Observable {
public:
    enum Field { First };
};
static_assert(!ObservableWithFields<PlainFieldObservable>);
static_assert(!SubscribableWith<PlainFieldObservable, void (*)(int)>);

// The sender's own fields are heard; so is every change by a handler that
// takes none.
static_assert(SubscribableWith<AppState, void (*)(AppState::Field)>);
static_assert(SubscribableWith<RetellSession, void (*)(RetellSession::Field)>);
static_assert(SubscribableWith<AppState, void (*)()>);

// Another class's fields, or a bare number, are refused.
static_assert(!SubscribableWith<AppState, void (*)(UiPrefs::Field)>);
static_assert(!SubscribableWith<UiPrefs, void (*)(AppState::Field)>);
static_assert(!SubscribableWith<RetellSession, void (*)(RetellGuideLoader::Field)>);
static_assert(!SubscribableWith<ReadAloudSession, void (*)(RetellSession::Field)>);
static_assert(!SubscribableWith<DiarySession, void (*)(RetellSession::Field)>);
static_assert(!SubscribableWith<AppState, void (*)(int)>);
static_assert(!SubscribableWith<RetellGuideLoader, void (*)(int)>);

// The same for a receiver's member function.
class FieldReceiver : public QObject {
public:
    void onApp(AppState::Field) {}
    void onPrefs(UiPrefs::Field) {}
    void onNumber(int) {}
};
template <class S, auto Slot>
concept SlotSubscribable = requires(const S *sender, FieldReceiver *receiver)
{
    observe(sender, receiver, Slot);
};
static_assert(SlotSubscribable<AppState, &FieldReceiver::onApp>);
static_assert(!SlotSubscribable<AppState, &FieldReceiver::onPrefs>);
static_assert(!SlotSubscribable<AppState, &FieldReceiver::onNumber>);

// Fields of two classes never compare, nor does a field with a number, even
// where their values coincide.
static_assert(static_cast<int>(AppState::Field::Config) == static_cast<int>(UiPrefs::Field::BankPickerOpenID));
static_assert(!EqualityComparableAcross<AppState::Field, UiPrefs::Field>);
static_assert(!EqualityComparableAcross<ReadAloudSession::Field, DiarySession::Field>);
static_assert(!EqualityComparableAcross<AppState::Field, int>);
static_assert(!std::is_convertible_v<AppState::Field, int>);

// An observable of two fields, written through the equality-gated setter.
class TwoFieldObservable : public Observable {
public:
    enum class Field { Count, Name };

    void setCount(int count) { assign(m_count, count, Field::Count); }
    void setName(QString name) { assign(m_name, std::move(name), Field::Name); }
    void touchName() { announce(Field::Name); }

private:
    int m_count = 0;
    QString m_name;
};

class TwoFieldReceiver : public QObject {
public:
    void heard(TwoFieldObservable::Field field) { fields.append(field); }
    QList<TwoFieldObservable::Field> fields;
};

TEST(ObservableTest, ASubscriberHearsTheSendersFieldsTypedAndInOrder)
{
    TwoFieldObservable sender;
    QObject receiver;
    QList<TwoFieldObservable::Field> heard;
    int any = 0;
    observe(&sender, &receiver, [&](TwoFieldObservable::Field field) { heard.append(field); });
    observe(&sender, &receiver, [&] { ++any; });

    sender.setCount(1);
    sender.setCount(1); // equal: stored silently
    sender.setName(QStringLiteral("甲"));
    sender.touchName(); // announced without comparing
    sender.setCount(2);

    using F = TwoFieldObservable::Field;
    EXPECT_EQ(heard, (QList<F>{F::Count, F::Name, F::Name, F::Count}));
    EXPECT_EQ(any, 4);
}

TEST(ObservableTest, AMemberSlotHearsTheFieldsUntilItsReceiverIsGone)
{
    TwoFieldObservable sender;
    auto receiver = std::make_unique<TwoFieldReceiver>();
    const QMetaObject::Connection connection = observe(&sender, receiver.get(), &TwoFieldReceiver::heard);
    ASSERT_TRUE(connection);

    sender.setName(QStringLiteral("乙"));
    EXPECT_EQ(receiver->fields, QList<TwoFieldObservable::Field>{TwoFieldObservable::Field::Name});

    // The connection dies with its receiver, as a Qt connection with a
    // context does: a later change reaches nobody.
    receiver.reset();
    EXPECT_FALSE(connection);
    sender.setCount(5);
}

TEST(ObservableTest, AHandlerEndsWithItsReceiverAndLeavesTheOthers)
{
    TwoFieldObservable sender;
    auto gone = std::make_unique<QObject>();
    QObject staying;
    int heardByGone = 0;
    int heardByStaying = 0;
    observe(&sender, gone.get(), [&] { ++heardByGone; });
    observe(&sender, &staying, [&] { ++heardByStaying; });

    sender.setCount(1);
    gone.reset();
    sender.setCount(2);
    EXPECT_EQ(heardByGone, 1);
    EXPECT_EQ(heardByStaying, 2);
}

} // namespace
} // namespace lark::test

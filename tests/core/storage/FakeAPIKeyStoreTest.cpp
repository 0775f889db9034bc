/*
 * Drives one fake store through normal use, then failing reads, then an unavailable backend, with
 * each stage keeping the state and flags of the one before.
 */
#include "support/FakeAPIKeyStore.h"

#include <gtest/gtest.h>

using namespace lark;

// The shared key-store conveniences over any backend: an empty key removes
// the item, and an unreadable keyring reads as no key.
TEST(APIKeyStore, ConveniencesOverTheBackend)
{
    test::FakeAPIKeyStore store;
    store.setKey(QStringLiteral("sk"), QStringLiteral("A"));
    EXPECT_EQ(store.key(QStringLiteral("A")), QStringLiteral("sk"));
    store.setKey(QString(), QStringLiteral("A"));
    EXPECT_FALSE(store.items.contains(QStringLiteral("A")));
    EXPECT_EQ(store.key(QStringLiteral("A")), QString());
    EXPECT_NO_THROW(store.removeKey(QStringLiteral("missing")));

    store.items.insert(QStringLiteral("B"), QStringLiteral("kept"));
    store.readsFail = true;
    EXPECT_EQ(store.key(QStringLiteral("B")), QString());
    EXPECT_THROW(store.readKey(QStringLiteral("B")), KeychainError);
    // Looks in the map itself, since key() gives an empty string here whether or not the item
    // survived.
    EXPECT_EQ(store.items.value(QStringLiteral("B")), QStringLiteral("kept"));

    store.unavailable = true;
    EXPECT_THROW(store.setKey(QStringLiteral("x"), QStringLiteral("C")), KeychainError);
    // An empty key means removal, and a removal that cannot happen must throw, not pass for done.
    EXPECT_THROW(store.setKey(QString(), QStringLiteral("B")), KeychainError);
    EXPECT_EQ(store.items.value(QStringLiteral("B")), QStringLiteral("kept"));
}

#pragma once
// What a take that could not be saved even on the second try must leave: its
// recording on disk in its still unlisted folder, the learner told where, and
// the start-up look through unfinished takes finding it.
#include "config/RecordEntry.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "storage/UnfinishedTakes.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace lark::test {

inline void expectLeftUnsaved(const AppState &app, const RecordEntry &take)
{
    EXPECT_GT(QFileInfo(take.audioURL()).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(QDir(take.directory).filePath(HistoryStore::unfinishedMarker)));
    ASSERT_TRUE(app.lastError().has_value());
    EXPECT_TRUE(app.lastError()->contains(take.directory)) << app.lastError()->toStdString();
    const UnfinishedTakes::Result found = UnfinishedTakes::recover(app.userURL());
    EXPECT_TRUE(found.kept.contains(take.directory)) << found.kept.join(u',').toStdString();
    EXPECT_GT(QFileInfo(take.audioURL()).size(), 0);
}

} // namespace lark::test

#pragma once
// A generated history on an application state over temporary folders: a
// helper writes attempt records (metadata and files) of any module into the
// current user's folder, and a presenter answers confirmations.
#include "app/state/AppStateFixture.h"
#include "storage/HistoryStore.h"
#include "support/EventWait.h"
#include "support/FakePresenter.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <functional>

namespace lark::test {

class HistoryFixture : public AppStateFixture {
protected:
    std::unique_ptr<AppState> app;
    FakePresenter presenter;
    QTimeZone zone{QByteArrayLiteral("Asia/Shanghai")};

    void SetUp() override { app = makeState(); }

    static QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

    HistoryStore store() const { return HistoryStore(app->userURL(), zone); }

    RecordEntry add(ModuleKind module, const char *iso, std::optional<double> total = std::nullopt,
                    const std::function<void(RecordMeta &)> &edit = {}, const QString &folder = QString())
    {
        const HistoryStore s(folder.isEmpty() ? app->userURL() : folder, zone);
        RecordEntry e = s.create(module, at(iso));
        e.meta.totalScore = total;
        e.meta.durationSeconds = 30;
        if (edit)
            edit(e.meta);
        s.save(e.meta, e.directory);
        return e;
    }

    void text(const RecordEntry &e, const QString &name, const QString &content) const
    {
        store().saveText(content, name, e);
    }

    static NewsSource source(const QString &title, const QString &passage = QStringLiteral("春天来了，花都开了。"))
    {
        return NewsSource(title, QStringLiteral("https://news.example.cn/") + title, passage);
    }
};

} // namespace lark::test

// The banks folder's summary file as anything may have left it (a backup
// restored from elsewhere, a damaged disk): the input is the summary file,
// beside two real bank files. Reading it must stay within its bounds, and
// the listing never names a bank that has no file.
#include "content/BankStore.h"
#include "util/Dates.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lark;

namespace {

struct Scene {
    QTemporaryDir dir;
    BankStore store{dir.path() + QStringLiteral("/user")};

    Scene()
    {
        for (int b = 0; b < 2; ++b) {
            BankCollection c;
            c.id = QStringLiteral("b%1").arg(b);
            c.name = QStringLiteral("题库 %1").arg(b);
            c.importedAt = *dates::parseIso(QStringLiteral("2025-01-01T00:00:00Z"));
            for (int i = 0; i <= b; ++i)
                c.items.append(BankItem(QString::number(i), QStringLiteral("题"), QStringLiteral("正文 %1").arg(i)));
            store.save(c);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Scene scene;
    {
        QFile f(scene.store.banksFolder() + u'/' + BankStore::summaryFileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // An entry believed (its stamp matches a file exactly, as the store's own
    // would) shows what it says; every other one is read again from the file.
    for (const BankSummary &s : scene.store.summaries())
        if (s.id != u"b0" && s.id != u"b1")
            std::abort();
    return 0;
}

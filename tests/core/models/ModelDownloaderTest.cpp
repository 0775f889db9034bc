/*
 * Runs the downloader against small local servers and checks the files, requests, retries and
 * progress that result. Hub models are fetched file by file into a hidden staging folder, archives
 * are fetched and unpacked, and single files go straight to a destination; in the end a finished
 * result takes its place in one move. The servers answer normally unless a behaviour was queued
 * for a path, which lets a test cut, stall or refuse chosen requests. Recorder collects the
 * callbacks and shortens the waits between attempts. Staging left by a failed run is meant to be
 * reused, while a cancelled run removes it.
 */
#include "models/ModelDownloader.h"
#include "audio/ASRModelDetector.h"
#include "llm/LocalLLM.h"
#include "models/DownloadRetry.h"
#include "support/ArchiveFixtures.h"
#include "support/CoroTest.h"
#include "support/FileTestServer.h"
#include "support/SelfSignedTlsServer.h"
#include "util/NetworkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using test::ArchiveEntry;
using test::FileTestServer;

namespace {

// Repeatable bytes that repeat after 256 positions, because 31 is odd. A resume joined at a wrong
// offset therefore shows up unless it is off by a multiple of 256, and the seed makes files
// differ.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xff);
    return b;
}

// A file that cannot be opened gives an empty array, so comparing with non-empty content also
// proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are included because the staging folder's name starts with a dot.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A hub-files model served by the test server: the four files of an X-ASR
// entry with small bodies.
struct HubFixture {
    FileTestServer server;
    CatalogModel model = CatalogModel::xasr(960, QStringLiteral("n"));
    QMap<QString, QByteArray> bodies;
    HubFixture()
    {
        char seed = 1;
        for (const CatalogModel::File &f : model.files) {
            // The encoder is large enough to be cut at 150000 bytes. The growing seed gives each
            // file its own content, so swapped files would be noticed.
            const QByteArray body = pattern(f.path == u"encoder-960ms.onnx" ? 400000 : 5000, seed++);
            bodies[f.path] = body;
            server.addFile(path(f.path), body);
        }
    }
    // The request target for one file, with the leading slash; it has to match the address the
    // model builds from the server's base URL.
    std::string path(const QString &file) const
    {
        return ("/" + model.repo + "/resolve/main/" + model.repoDirectory + "/" + file).toStdString();
    }
};

// Its callbacks capture this object by pointer, so a recorder has to stay in place until the
// download has ended.
struct Recorder {
    QList<int> retries;
    QStringList retryTexts;
    QList<double> waits;
    QList<double> progress;
    ModelDownloader::RetryHandler onRetry()
    {
        // Copies the message, since the error is only lent to the handler for the call.
        return [this](int n, const LarkError &e) {
            retries.append(n);
            retryTexts.append(e.message());
        };
    }
    ModelDownloader::ProgressHandler onProgress()
    {
        return [this](double f) { progress.append(f); };
    }
    // Notes the wait the policy asks for, in seconds, and returns one millisecond instead, so that
    // five retries do not take a minute.
    void attach(ModelDownloader &d)
    {
        d.setRetryWait([this](double seconds) {
            waits.append(seconds);
            return 1;
        });
    }
    // Allows for rounding of 1e-9. A list with fewer than two values passes, so callers check
    // separately that progress was reported.
    bool monotonic() const
    {
        for (int i = 1; i < progress.size(); ++i)
            if (progress[i] + 1e-9 < progress[i - 1])
                return false;
        return true;
    }
};

} // namespace

TEST(ModelDownloader, HubFilesResumeThroughACutConnection)
{
    HubFixture hub;
    const std::string encoder = hub.path(QStringLiteral("encoder-960ms.onnx"));
    // A queued behaviour serves one request; later requests for the path get the whole file.
    hub.server.queue(encoder, {.cutAfter = 150000});
    QTemporaryDir dir;
    ModelDownloader downloader;
    Recorder rec;
    rec.attach(downloader);

    // The hub endpoint is the fourth argument; the third, empty here, is the prefix for archive
    // downloads.
    const QString folder = test::runTask(
        downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), rec.onRetry(), rec.onProgress()));
    EXPECT_EQ(folder, QDir(dir.path()).filePath(QStringLiteral("X-ASR-zh-en-960ms")));
    for (auto it = hub.bodies.cbegin(); it != hub.bodies.cend(); ++it)
        EXPECT_EQ(readAll(QDir(folder).filePath(it.key())), it.value()) << it.key().toStdString();
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("X-ASR-zh-en-960ms")}); // staging moved away
    EXPECT_EQ(entries(folder).size(), 4);
    // Asks the detector the application uses, so the folder must be recognisable as a model and
    // not merely hold the right bytes.
    const QList<ASRModel> installed = ASRModelDetector::scan(dir.path());
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(installed.front().name, hub.model.name);
    EXPECT_EQ(installed.front().kind, ASRModelKind::zipformerTransducer);

    // ASSERT is needed because front() below would be undefined on an empty list.
    ASSERT_EQ(rec.retries, QList<int>{1});
    EXPECT_EQ(rec.waits, QList<double>{2.0});
    EXPECT_EQ(DownloadRetry::note(rec.retries.front()), QStringLiteral("网络中断，重试 1/5…"));
    // The retry asked only for the missing bytes. (Qt itself may send the
    // first request twice when the connection drops, so only the last
    // request is the retry.)
    std::vector<FileTestServer::Request> encoderRequests;
    for (const auto &r : hub.server.requests())
        if (r.target == encoder)
            encoderRequests.push_back(r);
    ASSERT_GE(encoderRequests.size(), 2u);
    // Requests before the retry start from nothing, so they carry no Range header.
    for (size_t i = 0; i + 1 < encoderRequests.size(); ++i)
        EXPECT_EQ(encoderRequests[i].header("Range"), "");
    const FileTestServer::Request &retry = encoderRequests.back();
    // Bytes 0 to 149999 are already on disk, so the rest starts at 150000. If-Range carries the
    // ETag of the first answer: if the file has changed, the server sends it whole instead of a
    // part that does not fit. The identity encoding keeps offsets equal to positions in the file.
    EXPECT_EQ(retry.header("Range"), "bytes=150000-");
    EXPECT_EQ(retry.header("If-Range"), "\"v1\"");
    EXPECT_EQ(retry.header("Accept-Encoding"), "identity");

    ASSERT_FALSE(rec.progress.isEmpty());
    EXPECT_TRUE(rec.monotonic());
    EXPECT_DOUBLE_EQ(rec.progress.last(), 1.0);
}

TEST(ModelDownloader, TransientStatusesAreRetriedFiveTimesWithGrowingWaits)
{
    HubFixture hub;
    const std::string tokens = hub.path(QStringLiteral("tokens.txt"));
    // Six failures: the first attempt and its five retries. One fewer and the last retry would
    // succeed.
    for (int i = 0; i < 6; ++i)
        hub.server.queue(tokens, {.status = 503});
    QTemporaryDir dir;
    ModelDownloader downloader;
    Recorder rec;
    rec.attach(downloader);
    // A try block instead of EXPECT_THROW, because the text of the error is checked as well.
    try {
        test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), rec.onRetry(), {}));
        FAIL() << "expected a failure";
    } catch (const ModelDownloadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("下载失败（HTTP 503）"));
    }
    EXPECT_EQ(hub.server.count(tokens), 6);
    EXPECT_EQ(rec.retries, (QList<int>{1, 2, 3, 4, 5}));
    // The same waits the retry policy gives for attempts 1 to 5; the last would be 32 without the
    // cap.
    EXPECT_EQ(rec.waits, (QList<double>{2, 4, 8, 16, 30}));

    // A failure that is not a cancellation keeps the finished files, so the
    // next attempt fetches only what is missing.
    const QString staging = QDir(dir.path()).filePath(QStringLiteral(".X-ASR-zh-en-960ms.partial"));
    // tokens.txt comes last in the model's list, so the encoder, decoder and joiner were complete
    // when it failed.
    EXPECT_EQ(entries(staging).size(), 3);
    const int encoderBefore = hub.server.count(hub.path(QStringLiteral("encoder-960ms.onnx")));
    Recorder again;
    again.attach(downloader);
    test::runTask(
        downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), again.onRetry(), again.onProgress()));
    // An unchanged request count proves that the encoder was taken from staging and not fetched
    // again.
    EXPECT_EQ(hub.server.count(hub.path(QStringLiteral("encoder-960ms.onnx"))), encoderBefore);
    EXPECT_TRUE(again.retries.isEmpty());
    // After success the staging folder itself has become the model folder, so its old name is
    // gone.
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST(ModelDownloader, PermanentFailuresAreNotRetried)
{
    HubFixture hub;
    const std::string decoder = hub.path(QStringLiteral("decoder-960ms.onnx"));
    // Queued once, so a second request would succeed; exactly one request and an exception
    // together show that 404 is final.
    hub.server.queue(decoder, {.status = 404});
    QTemporaryDir dir;
    ModelDownloader downloader;
    Recorder rec;
    rec.attach(downloader);
    EXPECT_THROW(test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), rec.onRetry(), {})),
                 ModelDownloadError);
    EXPECT_EQ(hub.server.count(decoder), 1);
    EXPECT_TRUE(rec.retries.isEmpty());
    // The failure must not leave a model folder that looks installed, even though an earlier file
    // had arrived.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("X-ASR-zh-en-960ms"))));

    // An endpoint that makes no address fails as a download error.
    EXPECT_THROW(
        test::runTask(downloader.download(hub.model, dir.path(), {}, QStringLiteral("http://[broken"), {}, {})),
        NetworkError);
}

TEST(ModelDownloader, CancellingRemovesTheStagingFolder)
{
    HubFixture hub;
    QTemporaryDir dir;
    ModelDownloader downloader;
    bool asked = false;
    // Cancels from inside a callback of the running download, which the downloader has to survive.
    // The flag keeps later progress reports from cancelling again.
    auto cancelOnFirstProgress = [&](double) {
        if (!asked) {
            asked = true;
            downloader.cancel();
        }
    };
    EXPECT_THROW(
        test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), {}, cancelOnFirstProgress)),
        CancelledError);
    // The listing includes dot names, so this also proves that staging is gone.
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // A cancel before a download starts has no effect on it.
    downloader.cancel();
    // The same downloader has now been cancelled twice, once during a run and once while idle.
    // Neither may linger and stop the new run.
    EXPECT_NO_THROW(test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), {}, {})));
}

TEST(ModelDownloader, CancelEndsABackOffWaitAtOnce)
{
    HubFixture hub;
    hub.server.queue(hub.path(QStringLiteral("encoder-960ms.onnx")), {.status = 503});
    QTemporaryDir dir;
    ModelDownloader downloader;
    downloader.setRetryWait([](double) { return 600000; }); // would wait ten minutes
    // Cancels as the retry is announced. If the wait ignored this, the test would hang for ten
    // minutes instead of failing quickly.
    auto cancelOnRetry = [&](int, const LarkError &) { downloader.cancel(); };
    EXPECT_THROW(test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), cancelOnRetry, {})),
                 CancelledError);
}

TEST(ModelDownloader, CompleteStagingNeedsNoTransfer)
{
    HubFixture hub;
    QTemporaryDir dir;
    const QString staging = QDir(dir.path()).filePath(QStringLiteral(".X-ASR-zh-en-960ms.partial"));
    QDir().mkpath(staging);
    // One byte per file is enough: a file present in staging under its final name counts as
    // complete, and its size is not compared with the catalogue.
    for (const CatalogModel::File &f : hub.model.files) {
        QFile file(QDir(staging).filePath(f.path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // An older folder of the same name is replaced.
    QDir().mkpath(QDir(dir.path()).filePath(QStringLiteral("X-ASR-zh-en-960ms/old")));
    ModelDownloader downloader;
    Recorder rec;
    // Nothing is expected to listen on port 1, so success shows that no transfer was attempted.
    test::runTask(
        downloader.download(hub.model, dir.path(), {}, QStringLiteral("http://127.0.0.1:1"), {}, rec.onProgress()));
    EXPECT_TRUE(hub.server.requests().empty());
    ASSERT_EQ(rec.progress.size(), 4);
    // One report per finished file, weighted by the catalogue sizes: after the encoder 566 of 566
    // + 11 + 10 + 1 = 588, about 0.963.
    EXPECT_NEAR(rec.progress[0], 566.0 / 588.0, 1e-9);
    EXPECT_DOUBLE_EQ(rec.progress.last(), 1.0);
    // Four entries means the "old" subfolder is gone: the existing folder was replaced and not
    // merged.
    EXPECT_EQ(entries(QDir(dir.path()).filePath(QStringLiteral("X-ASR-zh-en-960ms"))).size(), 4);
}

TEST(ModelDownloader, StalledTransfersTimeOutAndRetry)
{
    HubFixture hub;
    const std::string joiner = hub.path(QStringLiteral("joiner-960ms.onnx"));
    // Quiet until the downloader gives up on it, however slowly it notices.
    hub.server.queue(joiner, {.cutAfter = 100, .held = true});
    QTemporaryDir dir;
    ModelDownloader downloader;
    // A short limit on silence lets the stalled joiner fail quickly. It measures the time without
    // data, not the length of the transfer.
    downloader.setInactivityTimeout(300);
    Recorder rec;
    rec.attach(downloader);
    test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), rec.onRetry(), {}));
    EXPECT_EQ(rec.retries, QList<int>{1});
    // The text tells a timeout from a dropped connection, which would also have been retried once.
    EXPECT_EQ(rec.retryTexts, QStringList{QStringLiteral("请求超时。")});
    EXPECT_EQ(readAll(QDir(dir.path()).filePath(QStringLiteral("X-ASR-zh-en-960ms/joiner-960ms.onnx"))),
              hub.bodies[QStringLiteral("joiner-960ms.onnx")]);
}

namespace {
struct ArchiveFixture {
    FileTestServer server;
    QTemporaryDir work;
    QString mirror;
    ArchiveFixture() { mirror = server.baseUrl() + QStringLiteral("/"); }
    void serveArchive(const CatalogModel &model, const std::vector<ArchiveEntry> &content)
    {
        // The archive is built on disk and then served from memory; the work folder is separate
        // from the target, so it cannot disturb the listings.
        const QString path = work.filePath(QStringLiteral("a.tar.bz2"));
        test::writeTarBz2(path, content);
        server.addFile(("/" + model.url().toString()).toStdString(), readAll(path));
    }
    void serveVad(const QByteArray &body)
    {
        // The address is the same for any model, so a throwaway entry is enough to obtain it.
        server.addFile(("/" + CatalogModel::xasr(1, {}).vadURL().toString()).toStdString(), body);
    }
};
// Returns the first archive entry of the kind. Hub entries are skipped because they have no
// archive to serve, and a kind without a match throws, so that a catalogue change fails loudly.
const CatalogModel &catalogEntry(ASRModelKind kind)
{
    for (const CatalogModel &m : ModelCatalog::recommended())
        if (m.kind == kind && !m.isHubFiles())
            return m;
    throw std::logic_error("no entry");
}
} // namespace

TEST(ModelDownloader, ArchivesUnpackThroughAMirrorAndOfflineKindsGetTheVad)
{
    // One kind that works offline and one that streams, so both outcomes for the voice detection
    // file are covered.
    for (ASRModelKind kind : {ASRModelKind::fireRedAsrCtc, ASRModelKind::paraformer}) {
        const CatalogModel &model = catalogEntry(kind);
        SCOPED_TRACE(model.name.toStdString());
        ArchiveFixture fx;
        std::vector<ArchiveEntry> content{{model.name + QStringLiteral("/"), {}, ArchiveEntry::Type::directory},
                                          {model.name + QStringLiteral("/tokens.txt"), "a 1\n"},
                                          {model.name + QStringLiteral("/silero_vad.onnx"), "old"}};
        // The detector tells the kinds apart by their files, so each archive needs the set that
        // belongs to its kind.
        if (kind == ASRModelKind::paraformer) {
            content.push_back({model.name + QStringLiteral("/encoder.int8.onnx"), "e"});
            content.push_back({model.name + QStringLiteral("/decoder.int8.onnx"), "d"});
        } else {
            content.push_back({model.name + QStringLiteral("/model.int8.onnx"), "m"});
        }
        fx.serveArchive(model, content);
        fx.serveVad("fresh vad");
        QTemporaryDir dir;
        ModelDownloader downloader;
        Recorder rec;
        // The spaces and the tab around the prefix have to be trimmed, or the address would be
        // invalid.
        const QString folder = test::runTask(downloader.download(
            model, dir.path(), QStringLiteral("  ") + fx.mirror + QStringLiteral("\t"), {}, {}, rec.onProgress()));
        EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("tokens.txt"))), "a 1\n");
        // The archive brings an "old" copy of its own. An offline kind gets it replaced by the
        // separately fetched file; a streaming kind keeps it, although the server offers the fresh
        // one to both.
        EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("silero_vad.onnx"))),
                  asrModelKind::isOffline(kind) ? QByteArray("fresh vad") : QByteArray("old"));
        EXPECT_EQ(entries(dir.path()), QStringList{model.name}); // no archive, no staging left
        const QList<ASRModel> installed = ASRModelDetector::scan(dir.path());
        ASSERT_EQ(installed.size(), 1);
        EXPECT_EQ(installed.front().kind, kind);
        EXPECT_DOUBLE_EQ(rec.progress.last(), 1.0);
    }
}

TEST(ModelDownloader, MirrorPrefixesFallBackToThePlainAddress)
{
    const QUrl plain(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/x.tar.bz2"));
    // A blank prefix, or one that makes no valid address, leaves the original unchanged instead of
    // failing. A usable prefix is simply put in front of it.
    EXPECT_EQ(ModelDownloader::mirrored(plain, QStringLiteral(" \t ")), plain);
    EXPECT_EQ(ModelDownloader::mirrored(plain, QStringLiteral("not a url ")), plain);
    EXPECT_EQ(ModelDownloader::mirrored(plain, QStringLiteral("https://ghproxy.example/")).toString(),
              QStringLiteral("https://ghproxy.example/") + plain.toString());
}

TEST(ModelDownloader, MirrorPrefixesLoseSpacesOfEveryWidthAtTheEnds)
{
    // A prefix pasted from a Chinese page may carry ideographic or no-break
    // spaces; like tabs they are no part of the address.
    const QUrl plain(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/x.tar.bz2"));
    const QString proxied = QStringLiteral("https://ghproxy.example/") + plain.toString();
    for (const QString &prefix : {QStringLiteral("\u3000https://ghproxy.example/\u3000"),
                                  QStringLiteral("\u00a0\thttps://ghproxy.example/ ")}) {
        SCOPED_TRACE(prefix.toStdString());
        EXPECT_EQ(ModelDownloader::mirrored(plain, prefix).toString(), proxied);
    }
    // Nothing is left after trimming, so this counts as no prefix.
    EXPECT_EQ(ModelDownloader::mirrored(plain, QStringLiteral("\u3000\u00a0")), plain);
}

TEST(ModelDownloader, HostileArchivesAreRefusedAndLeaveNothingInstalled)
{
    const CatalogModel &model = catalogEntry(ASRModelKind::paraformer);
    const QString top = model.name;
    using T = ArchiveEntry::Type;
    // Entries that climb out with "..", use an absolute path, link outside, are a FIFO, or lie
    // under another top folder. Each stands alone in its archive, so no case hides behind another.
    const std::vector<std::vector<ArchiveEntry>> cases = {
        {{top + QStringLiteral("/../escape.txt"), "x"}},
        {{QStringLiteral("/tmp/voxlark-absolute.txt"), "x"}},
        {{QStringLiteral("other/tokens.txt"), "x"}},
        {{top + QStringLiteral("/link"), {}, T::symlink, QStringLiteral("../../outside")}},
        {{top + QStringLiteral("/abs"), {}, T::symlink, QStringLiteral("/etc")}},
        {{top + QStringLiteral("/hard"), {}, T::hardlink, QStringLiteral("outside.txt")}},
        {{top + QStringLiteral("/fifo"), {}, T::fifo}},
        {{QStringLiteral("wrong-top/tokens.txt"), "x"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ArchiveFixture fx;
        fx.serveArchive(model, cases[i]);
        QTemporaryDir root;
        // The models folder lies one level below the temporary root, so a file that escaped it
        // would land where the listing of the root can see it. The test does not create it; the
        // downloader does, even when it then fails.
        const QString models = QDir(root.path()).filePath(QStringLiteral("models"));
        ModelDownloader downloader;
        EXPECT_THROW(test::runTask(downloader.download(model, models, fx.mirror, {}, {}, {})), ModelDownloadError);
        EXPECT_TRUE(entries(models).isEmpty());
        EXPECT_EQ(entries(root.path()), QStringList{QStringLiteral("models")});
    }
    // An absolute entry would land outside both temporary folders, so its path is checked
    // directly.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/voxlark-absolute.txt")));

    // An archive without the model's folder is no success either.
    ArchiveFixture fx;
    fx.serveArchive(model, {{QStringLiteral("readme.txt"), "x"}});
    QTemporaryDir dir;
    ModelDownloader downloader;
    EXPECT_THROW(test::runTask(downloader.download(model, dir.path(), fx.mirror, {}, {}, {})), ModelDownloadError);

    // A truncated archive fails with the unpacker's text.
    const QString path = fx.work.filePath(QStringLiteral("t.tar.bz2"));
    test::writeTarBz2(path, {{top + QStringLiteral("/tokens.txt"), QByteArray(20000, 'a')}});
    // Forty bytes hold the start of the compressed stream but not its end, so the transfer
    // succeeds and the unpacking fails.
    fx.server.addFile(("/" + model.url().toString()).toStdString(), readAll(path).left(40));
    try {
        test::runTask(downloader.download(model, dir.path(), fx.mirror, {}, {}, {}));
        FAIL();
    } catch (const ModelDownloadError &e) {
        // The kind is checked as well, because an HTTP failure would have the same exception type.
        EXPECT_EQ(e.kind(), ModelDownloadError::Kind::extractFailed);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("解压失败：")));
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(ModelDownloader, SingleFilesAreSizeCheckedAndReplaceAtomically)
{
    FileTestServer server;
    server.addFile("/m.gguf", pattern(3000, 7));
    QTemporaryDir dir;
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("llm/m.gguf"));
    QDir().mkpath(QFileInfo(dest).path());
    {
        // The inner block closes the file, so its content is on disk before the download begins.
        QFile old(dest);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    ModelDownloader downloader;
    const QUrl url(server.baseUrl() + QStringLiteral("/m.gguf"));
    try {
        // Expects one byte less than the server sends. A file that is too long is refused just
        // like one that is too short, after the whole body has arrived.
        test::runTask(downloader.downloadFile(url, dest, 2999, {}, {}));
        FAIL();
    } catch (const ModelDownloadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("文件不完整（应为 2999 字节，实际 3000），请重新下载"));
    }
    // The existing file is replaced only after the size check, so a failed download leaves it as
    // it was.
    EXPECT_EQ(readAll(dest), "previous");
    EXPECT_EQ(entries(QFileInfo(dest).path()), QStringList{QStringLiteral("m.gguf")}); // no leftovers

    Recorder rec;
    test::runTask(downloader.downloadFile(url, dest, 3000, {}, rec.onProgress()));
    EXPECT_EQ(readAll(dest), pattern(3000, 7));
    // An expected size of 0 means that the size is not known, so no comparison with it is made.
    test::runTask(downloader.downloadFile(url, dest, 0, {}, {}));
    EXPECT_EQ(entries(QFileInfo(dest).path()), QStringList{QStringLiteral("m.gguf")});

    // Redirects (as the hub's file addresses use) are followed.
    server.addFile("/other.gguf", pattern(10, 9));
    server.queue("/moved.gguf", {.status = 302, .location = server.baseUrl().toStdString() + "/other.gguf"});
    // The size of 10 applies to the file at the end of the redirect, not to the 302 answer.
    test::runTask(downloader.downloadFile(QUrl(server.baseUrl() + QStringLiteral("/moved.gguf")), dest, 10, {}, {}));
    EXPECT_EQ(readAll(dest), pattern(10, 9));
    // Puts the 3000-byte content back, so the last check can show that a failure for an unknown
    // path leaves the destination alone.
    test::runTask(downloader.downloadFile(url, dest, 3000, {}, {}));

    EXPECT_THROW(
        test::runTask(downloader.downloadFile(QUrl(server.baseUrl() + QStringLiteral("/none")), dest, 0, {}, {})),
        ModelDownloadError);
    EXPECT_EQ(readAll(dest), pattern(3000, 7));
}

namespace {
// The requests for one path, in the order they came.
std::vector<FileTestServer::Request> requestsFor(const FileTestServer &server, const std::string &path)
{
    // Copies the requests, so the result stays usable whatever the server receives later.
    std::vector<FileTestServer::Request> out;
    for (const auto &r : server.requests())
        if (r.target == path)
            out.push_back(r);
    return out;
}
} // namespace

TEST(ModelDownloader, ResumesOnlyWhatTheServerStillServes)
{
    const QByteArray first = pattern(3000, 3);
    const QByteArray changed = pattern(2500, 5);
    // Each case starts with a transfer cut after 1000 bytes; the second behaviour, where given,
    // shapes the answer to the resume.
    struct Case {
        const char *name;
        std::vector<FileTestServer::Behaviour> behaviours;
        bool fileChanges; // a new version (new ETag) is served from the second request on
        QList<int> retries;
        std::string lastRange; // of the last request
    };
    // In "short body" the resume brings bytes 1000 to 1999, so a second retry asks from 2000. In
    // "416" the restart from zero is not counted as a further retry, so just one is recorded.
    const std::vector<Case> cases = {
        // A resume answered with less than the rest and a clean close (Qt
        // reports no error): the file is still shorter than the length the
        // response declares for it, so the transfer goes on from there.
        {"short body", {{.cutAfter = 1000}, {.rangeLimit = 1000}}, false, {1, 2}, "bytes=2000-"},
        // The resume is refused as out of range: the transfer starts again.
        {"416", {{.cutAfter = 1000}, {.status = 416}}, false, {1}, ""},
        // A server that says it serves no ranges is never asked for one.
        {"no ranges", {{.cutAfter = 1000, .acceptRanges = "none"}}, false, {1}, ""},
        // The file changed between attempts: the server sends the new one
        // whole, and the old bytes must not stay in front of it.
        {"changed file", {{.cutAfter = 1000}}, true, {1}, "bytes=1000-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileTestServer server;
        server.addFile("/m.gguf", first);
        for (const auto &b : c.behaviours)
            server.queue("/m.gguf", b);
        QTemporaryDir dir;
        const QString dest = QDir(dir.path()).filePath(QStringLiteral("llm/m.gguf"));
        ModelDownloader downloader;
        Recorder rec;
        rec.attach(downloader);
        // The new version is put in place while the retry is announced, between the cut transfer
        // and the resume. The resume thus asks with the old ETag for a file that has already
        // changed.
        auto onRetry = [&](int n, const LarkError &) {
            rec.retries.append(n);
            if (c.fileChanges)
                server.addFile("/m.gguf", changed, "\"v2\"");
        };
        // The expected size is 0, so completeness has to be judged from the length the server
        // declares.
        test::runTask(downloader.downloadFile(QUrl(server.baseUrl() + QStringLiteral("/m.gguf")), dest, 0, onRetry,
                                              rec.onProgress()));
        // For the changed file, keeping the old bytes would give 1000 + 2500 = 3500 bytes instead
        // of 2500.
        EXPECT_EQ(readAll(dest), c.fileChanges ? changed : first);
        EXPECT_EQ(rec.retries, c.retries);
        EXPECT_EQ(entries(QFileInfo(dest).path()), QStringList{QStringLiteral("m.gguf")});
        const auto requests = requestsFor(server, "/m.gguf");
        ASSERT_GE(requests.size(), 2u);
        const FileTestServer::Request &last = requests.back();
        EXPECT_EQ(last.header("Range"), c.lastRange);
        // If-Range makes sense only beside a Range. It names "v1" even for the changed file, since
        // the bytes already held came from that version.
        EXPECT_EQ(last.header("If-Range"), c.lastRange.empty() ? "" : "\"v1\"");
    }
}

TEST(ModelDownloader, TransfersInProgressAreNeverInstalledModels)
{
    // A single model file: while its bytes arrive, neither the installed
    // files nor the file itself count as there.
    FileTestServer server;
    server.addFile("/m.gguf", pattern(400000, 2));
    // The cut forces a retry, so the folder is also examined while a partial file is waiting.
    server.queue("/m.gguf", {.cutAfter = 150000});
    QTemporaryDir base;
    const QString llm = LocalLLM::directory(base.path());
    QDir().mkpath(llm);
    // What a killed run left behind is removed before the file is fetched again.
    const QString stale = QDir(ModelDownloader::downloadsFolder(llm))
                              .filePath(QStringLiteral("0b0cc1e2-34a6-4a5e-9a1e-0d3d6a1a2b3c-m.gguf"));
    QDir().mkpath(QFileInfo(stale).path());
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale bytes");
    }
    ModelDownloader downloader;
    Recorder rec;
    rec.attach(downloader);
    int looks = 0;
    QStringList seenWhileRunning;
    // Called with each progress report. It asks both ways of finding a model and collects names
    // instead of failing on the spot, so one message shows everything that was seen.
    auto look = [&](double) {
        ++looks;
        for (const LocalLLMFile &f : LocalLLM::installedFiles(base.path()))
            seenWhileRunning.append(f.name);
        if (LocalLLM::isInstalled(QStringLiteral("m.gguf"), base.path()))
            seenWhileRunning.append(QStringLiteral("m.gguf (isInstalled)"));
    };
    test::runTask(downloader.downloadFile(QUrl(server.baseUrl() + QStringLiteral("/m.gguf")),
                                          QDir(llm).filePath(QStringLiteral("m.gguf")), 400000, rec.onRetry(), look));
    // Guards the next check, which would pass without meaning if the callback had never run.
    EXPECT_GT(looks, 0);
    EXPECT_EQ(seenWhileRunning, QStringList());
    EXPECT_EQ(rec.retries, QList<int>{1}); // also looked at between the attempts
    // One entry means that the downloads folder and the stale file in it are gone as well.
    EXPECT_EQ(entries(llm), QStringList{QStringLiteral("m.gguf")});
    EXPECT_TRUE(LocalLLM::isInstalled(QStringLiteral("m.gguf"), base.path()));

    // A speech model: what an older, interrupted run left in the staging
    // folder never reaches the finished model folder.
    HubFixture hub;
    QTemporaryDir dir;
    const QString staging = QDir(dir.path()).filePath(QStringLiteral(".X-ASR-zh-en-960ms.partial"));
    QDir().mkpath(staging);
    // One file is complete and can be reused; the other carries a temporary name and must not be
    // taken for a finished encoder.
    for (const QString &name :
         {QStringLiteral("tokens.txt"), QStringLiteral(".4f1c2e7a-0000-4000-8000-000000000000-encoder-960ms.onnx")}) {
        QFile f(QDir(staging).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name == u"tokens.txt" ? hub.bodies[QStringLiteral("tokens.txt")] : QByteArray("partial"));
    }
    bool scanFoundIt = false;
    // Once a scan has found a model the flag stays set, so a later empty scan cannot hide it.
    auto scan = [&](double) { scanFoundIt = scanFoundIt || !ASRModelDetector::scan(dir.path()).isEmpty(); };
    const QString folder =
        test::runTask(downloader.download(hub.model, dir.path(), {}, hub.server.baseUrl(), {}, scan));
    EXPECT_FALSE(scanFoundIt);
    // The exact list proves that the temporary file did not move along with the staging folder.
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("decoder-960ms.onnx"), QStringLiteral("encoder-960ms.onnx"),
                                            QStringLiteral("joiner-960ms.onnx"), QStringLiteral("tokens.txt")}));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("X-ASR-zh-en-960ms")});
}

TEST(ModelDownloader, UntrustedCertificatesFailAtOnceWithoutRetrying)
{
    test::SelfSignedTlsServer server;
    // Without a working TLS server the download would fail for another reason, so the test ends
    // here.
    ASSERT_TRUE(server.isReady());
    QTemporaryDir dir;
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("llm/m.gguf"));
    ModelDownloader downloader;
    Recorder rec;
    rec.attach(downloader);
    try {
        test::runTask(
            downloader.downloadFile(QUrl(server.baseUrl() + QStringLiteral("/m.gguf")), dest, 0, rec.onRetry(), {}));
        FAIL() << "expected a failure";
    } catch (const NetworkError &e) {
        // The kind separates a refused certificate from a general failure of the secure
        // connection, which the retry policy does try again.
        EXPECT_EQ(e.kind(), NetworkError::Kind::serverCertificateUntrusted);
        EXPECT_EQ(e.message(), QStringLiteral("服务器的证书不受系统信任，已停止连接。"));
    }
    EXPECT_TRUE(rec.retries.isEmpty());
    EXPECT_TRUE(rec.waits.isEmpty());
    // At least one connection shows that the server was reached and the failure did not come from
    // an earlier step. The number is left open, since Qt may connect more than once.
    EXPECT_GE(server.connections(), 1);
    // Also true when the folder was never created, because listing a folder that does not exist
    // gives nothing.
    EXPECT_TRUE(entries(QFileInfo(dest).path()).isEmpty());
}

/*
 * Drives the recogniser service through its asynchronous interface: prepare() loads a model or
 * keeps the one it has, begin() opens a take with a callback, feed() queues audio, and end() or
 * endDetailed() closes the take and returns the last update. Updates reach the callback on the
 * service's worker thread, while the tests wait for each task on their own. A counting loader
 * around the real recogniser shows when a model was loaded again and when the cached one was used.
 * A take without a model is allowed and simply ends empty.
 */
#include "audio/SpeechRecognizer.h"
#include "audio/ASRModelDetector.h"
#include "support/CoroTest.h"
#include "support/FakeModels.h"
#include "support/TextFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <pthread.h>

using namespace lark;
using namespace lark::test;

namespace {

// Records the updates handed to the callback, and on which thread they came.
struct Updates {
    // Guards both lists, which the worker fills while the test thread may be asking for the size.
    std::mutex mutex;
    QList<ASRUpdate> list;
    QStringList threads;

    // The returned callback holds a pointer to this object, so the object has to outlive the take
    // it is given to.
    SpeechRecognizer::UpdateHandler handler()
    {
        return [this](const ASRUpdate &up) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard lock(mutex);
            list.append(up);
            threads.append(QString::fromUtf8(name));
        };
    }
    qsizetype size()
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

// Cuts the signal into pieces of 1600 samples, 0.1 s at 16 kHz. The last piece may be shorter:
// 8000 samples make five full chunks, and 8100 would add a sixth of 100.
void feedInChunks(SpeechRecognizer &s, const std::vector<float> &samples)
{
    for (size_t i = 0; i < samples.size(); i += 1600)
        s.feed(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(i),
                                  samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), i + 1600))));
}

class SpeechRecognizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir;
        makeFakeZipformer2Ctc(s_root->filePath("models/zipformer-ctc"));
        // This folder is still recognised as a model, but it lacks a metadata entry, so the
        // failure comes only when it is loaded.
        makeFakeZipformer2Ctc(s_root->filePath("models/broken"), {"--drop-meta", "T"});
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }

    SpeechRecognizerTest()
        : service([this](const ASRModel &m, const RecognizerOptions &o) {
              // Counted before the recogniser is built, so an attempt that throws counts as well.
              ++loads;
              return std::make_unique<SherpaRecognizer>(m, o);
          })
    {}

    static ASRModel good() { return ASRModelDetector::detect(s_root->filePath("models/zipformer-ctc")); }
    static ASRModel broken() { return ASRModelDetector::detect(s_root->filePath("models/broken")); }

    static QTemporaryDir *s_root;
    // Declared before the service, because the loader uses it: members are built in this order and
    // destroyed in reverse. It is atomic so that the loader may run on another thread than the
    // checks.
    std::atomic<int> loads{0};
    SpeechRecognizer service;
};
QTemporaryDir *SpeechRecognizerTest::s_root = nullptr;

} // namespace

TEST_F(SpeechRecognizerTest, SameModelAndOptionsLoadOnceAnyChangeReloads)
{
    const ASRModel m = good();
    RecognizerOptions options;
    runTask(service.prepare(m, options));
    runTask(service.prepare(m, options));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(service.currentModel(), m);

    int expected = 1;
    // The changes add up, so each step differs from the one before in a single field, and a reload
    // can only come from that field. Every assigned value must differ from the field's default, or
    // the step would expect a load that never happens.
    for (int field = 0; field < 8; ++field) {
        switch (field) {
        case 0: options.numThreads = 1; break;
        case 1: options.decodingMethod = "modified_beam_search"; break;
        case 2: options.maxActivePaths = 8; break;
        case 3: options.rule1MinTrailingSilence = 3.0f; break;
        case 4: options.rule2MinTrailingSilence = 1.0f; break;
        case 5: options.rule3MinUtteranceLength = 10.0f; break;
        case 6: options.hotwords = utf8("你好"); break;
        case 7: options.hotwordsScore = 2.0f; break;
        }
        // The first call must load again and the second must not. The count goes from 1 to 2 at
        // field 0 and reaches 9 at field 7.
        runTask(service.prepare(m, options));
        EXPECT_EQ(loads, ++expected) << "field " << field;
        runTask(service.prepare(m, options));
        EXPECT_EQ(loads, expected) << "field " << field;
    }
}

TEST_F(SpeechRecognizerTest, TakeDeliversUpdatesOnTheWorkerBeforeTheLastOne)
{
    runTask(service.prepare(good(), RecognizerOptions{}));
    Updates seen;
    service.begin(seen.handler());
    // Five seconds make 50 chunks. The feed does not wait for recognition; endDetailed() does.
    feedInChunks(service, noiseBursts(5.0, {{1.0, 2.0}, {3.5, 4.3}}));
    const ASRUpdate last = runTask(service.endDetailed());
    // Every chunk was recognised, and its update delivered, before the end.
    const qsizetype delivered = seen.size();
    // A loose lower bound: the exact number of partials depends on when the model decodes, which
    // is not the point here.
    EXPECT_GT(delivered, 20);
    int finals = 0;
    // The list is read without the lock. That is sound only because the take has ended and the
    // worker has no more updates to deliver.
    for (const ASRUpdate &up : seen.list)
        finals += up.isFinal ? 1 : 0;
    // The first burst ends in an endpoint. The second is still open when the take ends, so its
    // final is the returned update and is not in this list.
    EXPECT_EQ(finals, 1);
    for (const QString &t : seen.threads)
        EXPECT_EQ(t, QString("emberline.asr"));
    EXPECT_TRUE(last.isFinal);
    EXPECT_EQ(last.text, utf8("你"));
    // The last update goes to the caller only; later chunks are dropped.
    feedInChunks(service, noiseBursts(2.0, {{0.5, 2.0}}));
    EXPECT_EQ(runTask(service.end()), QString());
    EXPECT_EQ(seen.size(), delivered);
}

TEST_F(SpeechRecognizerTest, ChunksOutsideATakeAreDropped)
{
    runTask(service.prepare(good(), RecognizerOptions{}));
    // Before begin: dropped, so the take that follows starts empty.
    feedInChunks(service, noiseBursts(2.0, {{0.2, 2.0}}));
    Updates seen;
    service.begin(seen.handler());
    // Half a second of silence. If any of the earlier speech had been kept, its text would show up
    // in the result of this take.
    feedInChunks(service, std::vector<float>(8000, 0.0f));
    EXPECT_EQ(runTask(service.endDetailed()), (ASRUpdate{QString(), true, {}}));
    EXPECT_EQ(seen.size(), 0);
}

TEST_F(SpeechRecognizerTest, FailedLoadLeavesNothingLoaded)
{
    runTask(service.prepare(good(), RecognizerOptions{}));
    try {
        // The good model is given up even though its replacement fails, so the service never goes
        // on with a model other than the one asked for last.
        runTask(service.prepare(broken(), RecognizerOptions{}));
        FAIL() << "the broken model loaded";
    } catch (const SherpaError &e) {
        EXPECT_EQ(e.kind(), SherpaError::Kind::createFailed);
        EXPECT_EQ(e.message(), utf8("sherpa-onnx 无法加载模型 broken，请检查模型文件是否完整"));
    }
    EXPECT_FALSE(service.currentModel().has_value());
    Updates seen;
    // begin() must accept a take without a model. Its audio is dropped, and the end returns an
    // empty final update instead of an error.
    service.begin(seen.handler());
    feedInChunks(service, noiseBursts(2.0, {{0.5, 2.0}}));
    EXPECT_EQ(runTask(service.endDetailed()), (ASRUpdate{QString(), true, {}}));
    EXPECT_EQ(seen.size(), 0);
    // Nothing is cached after a failure: the good model loads again.
    const int before = loads;
    runTask(service.prepare(good(), RecognizerOptions{}));
    EXPECT_EQ(loads, before + 1);
}

TEST_F(SpeechRecognizerTest, UnloadDropsTheModel)
{
    // Ending before anything was prepared or begun is allowed and gives the same empty final.
    EXPECT_EQ(runTask(service.endDetailed()), (ASRUpdate{QString(), true, {}}));
    EXPECT_FALSE(service.currentModel().has_value());
    runTask(service.prepare(good(), RecognizerOptions{}));
    EXPECT_TRUE(service.currentModel().has_value());
    service.unload();
    EXPECT_FALSE(service.currentModel().has_value());
    Updates seen;
    service.begin(seen.handler());
    feedInChunks(service, noiseBursts(2.0, {{0.5, 2.0}}));
    EXPECT_EQ(runTask(service.end()), QString());
    EXPECT_EQ(seen.size(), 0);
    // The same model and options as before, yet a second load: unload() has to clear the cache key
    // together with the model.
    runTask(service.prepare(good(), RecognizerOptions{}));
    EXPECT_EQ(loads, 2);
}

TEST(SpeechRecognizerKey, NamesTheFolderAndEveryOption)
{
    ASRModel a;
    a.directory = "/models/a";
    ASRModel b = a;
    b.directory = "/models/b";
    RecognizerOptions o;
    // "/models/a" has nine characters, hence the 9. With the length in front, a folder name that
    // contains the separator cannot run into the fields after it.
    EXPECT_TRUE(SpeechRecognizer::cacheKey(a, o).startsWith("9:/models/a|")); // the folder, length-prefixed
    EXPECT_NE(SpeechRecognizer::cacheKey(a, o), SpeechRecognizer::cacheKey(b, o));
    RecognizerOptions p = o;
    p.hotwordsScore = 1.6f;
    EXPECT_NE(SpeechRecognizer::cacheKey(a, o), SpeechRecognizer::cacheKey(a, p));
}

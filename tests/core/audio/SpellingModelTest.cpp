// The spelling stand-in of a streaming CTC model, through the real
// recogniser: whatever it hears, it spells the chosen sentence, one character
// per loud output frame, and starts again after an endpoint. End-to-end tests
// rely on it to get known text out of the real recognition path.
#include "audio/ASRModelDetector.h"
#include "audio/SherpaRecognizer.h"
#include "support/FakeModels.h"
#include "support/RecognizerFeed.h"
#include "support/TextFixtures.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

QStringList tokenTexts(const ASRUpdate &update)
{
    QStringList out;
    for (const TimedToken &t : update.tokens)
        out.append(t.text);
    return out;
}

// The sentence repeats a character (了) at two places: both come out.
const char *const kSentence = "春天来了花都开了";

class SpellingModel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir;
        makeSpellingZipformer2Ctc(s_root->filePath("spelling-ctc"), utf8(kSentence));
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    static ASRModel model() { return ASRModelDetector::detect(s_root->filePath("spelling-ctc")); }
    static QTemporaryDir *s_root;
};
QTemporaryDir *SpellingModel::s_root = nullptr;

TEST_F(SpellingModel, SpellsTheSentenceOneCharacterPerLoudFrame)
{
    struct Case {
        const char *what;
        double burstSeconds;
        const char *expected;
    };
    // Output frames are 40 ms; the 25 ms analysis window reaches into the
    // frames beside a burst, so a 0.2 s burst gives five loud frames.
    const Case cases[] = {
        {"long enough for the whole sentence", 1.0, kSentence},
        {"cut short: the beginning only", 0.2, "春天来了花"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SherpaRecognizer r(model(), RecognizerOptions{});
        ASSERT_TRUE(r.isStreaming());
        r.resetStream();
        const QList<ASRUpdate> updates =
            feedChunks(r, noiseBursts(1.0 + c.burstSeconds, {{0.5, 0.5 + c.burstSeconds}}));
        const ASRUpdate last = r.finish();
        EXPECT_TRUE(last.isFinal);
        EXPECT_EQ(last.text, utf8(c.expected));
        const QString expected = utf8(c.expected);
        QStringList characters;
        for (const QChar ch : expected)
            characters.append(QString(ch));
        EXPECT_EQ(tokenTexts(last), characters);
        // Partial results grow as a prefix of the sentence.
        for (const ASRUpdate &up : updates)
            EXPECT_TRUE(expected.startsWith(up.text)) << up.text.toStdString();
    }
}

TEST_F(SpellingModel, StartsAgainAfterAnEndpoint)
{
    SherpaRecognizer r(model(), RecognizerOptions{});
    r.resetStream();
    const QList<ASRUpdate> updates = feedChunks(r, noiseBursts(5.0, {{1.0, 2.0}, {3.5, 4.3}}));
    QList<ASRUpdate> finals;
    for (const ASRUpdate &up : updates)
        if (up.isFinal)
            finals.append(up);
    ASSERT_EQ(finals.size(), 1);
    EXPECT_EQ(finals[0].text, utf8(kSentence));
    // The second utterance spells from the first character again.
    EXPECT_EQ(r.finish().text, utf8(kSentence));
}

TEST(SpellingModelScript, RefusesSentencesItCannotSpell)
{
    for (const char *sentence : {"天天向上", "", "你 好"}) {
        SCOPED_TRACE(sentence);
        QTemporaryDir root;
        EXPECT_THROW(makeSpellingZipformer2Ctc(root.filePath("m"), utf8(sentence)), std::runtime_error);
    }
}

} // namespace

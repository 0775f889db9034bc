// Shots of the shared text widgets with fixture data: scored passages,
// passage colouring, transcripts, Markdown, cards and the icon table.
#include "Shots.h"

#include "scoring/PinyinText.h"
#include "widgets/CardStyle.h"
#include "widgets/HighlightLegend.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/Icons.h"
#include "widgets/MarkdownView.h"
#include "widgets/PassageColoring.h"
#include "widgets/ScoredPassage.h"
#include "widgets/StyledRunsView.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace lark;

namespace {

// Holds 53 Chinese characters among quotes, commas, a line break and an ellipsis, so the widgets
// meet characters without a score at the start, between clauses and at the end.
const QString passageText = QStringLiteral("“春天来了，万物复苏。”清晨的阳光洒在湖面上，微风轻轻吹过，柳枝随风摆动。\n"
                                           "孩子们在草地上奔跑、嬉戏；老人们坐在长椅上，聊着家常……");

// One syllable for each of the 53 Chinese characters of passageText, in order and without
// punctuation. Change both strings together, or the syllables after the change no longer belong to
// their characters.
const QString passagePinyin = QStringLiteral(
    "chūn tiān lái le wàn wù fù sū qīng chén de yáng guāng sǎ zài hú miàn shàng wēi fēng qīng qīng chuī guò "
    "liǔ zhī suí fēng bǎi dòng hái zi men zài cǎo dì shàng bēn pǎo xī xì lǎo rén men zuò zài cháng yǐ shàng "
    "liáo zhe jiā cháng");

// Tests a single UTF-16 unit against the basic block of Chinese characters. Punctuation such as “
// or 。 lies outside it, and so does either half of a surrogate pair, so rarer characters beyond
// the basic plane count as skipped.
bool isCJK(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
}

// Scores with every band, a missed and a substituted character, times on most.
QList<CharScore> scoredFixture()
{
    // The list gets one entry per QChar of the text, punctuation and line break included, while k
    // and t advance on Chinese characters only. An index into the list is therefore not the same
    // as k.
    QList<CharScore> out;
    // The 16 scores repeat: k = 16 gets 96 again, and k = 21 gets the sixth, 64.
    const double scores[] = {96, 88, 91, 78, 99, 64, 93, 47, 85, 72, 90, 58, 97, 81, 94, 52};
    int k = 0;
    double t = 0.3;
    for (const QChar c : passageText) {
        if (!isCJK(c)) {
            out.append(CharScore(QString(c), 0, CharStatus::skipped));
            continue;
        }
        const double s = scores[k % 16];
        CharStatus status = CharStatus::ok;
        // Counting from 0, k = 9 is 晨 and k = 21 the second 轻. Both sit in the first line of the
        // text.
        if (k == 9)
            status = CharStatus::missed;
        else if (k == 21)
            status = CharStatus::substituted;
        // A missed character loses its score (72 for k = 9 becomes 0) and its start time, as it
        // was never spoken.
        out.append(CharScore(QString(c), status == CharStatus::missed ? 0 : s, status,
                             status == CharStatus::missed ? std::nullopt : std::optional<double>(t), t + 0.25));
        // Each character takes 0.28 and ends 0.25 after its start, which leaves a gap of 0.03. The
        // missed one uses up its slot as well: k = 8 starts at 2.54 and k = 10 at 3.10.
        t += 0.28;
        ++k;
    }
    return out;
}

// A take in progress: the first `read` Chinese characters scored, the rest pending.
QList<CharScore> liveFixture(int read)
{
    // Starting from the finished scores keeps the characters already read identical in the live
    // and the final shots.
    QList<CharScore> out = scoredFixture();
    int k = 0;
    for (CharScore &c : out) {
        if (c.status == CharStatus::skipped)
            continue;
        // k is compared before it is raised, so exactly `read` characters stay scored: with 14, k
        // = 0 to 13 remain and 在 at k = 14 is the first pending one. The missed 晨 is then visible,
        // but the substituted 轻 at k = 21 is not. A value of 53 or more changes nothing.
        if (k++ >= read) {
            c.status = CharStatus::pending;
            c.score = 0;
            c.startSec.reset();
        }
    }
    return out;
}

// The layouts make label and content children of the box, so the caller hands content over and
// deletes only the outermost widget.
QWidget *titled(const QString &title, QWidget *content)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *label = new QLabel(title);
    // Keeps QLabel from guessing at rich text, so a title with markup in it would show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(larkHeading());
    layout->addWidget(label);
    layout->addWidget(content);
    return box;
}

QWidget *scoredPassage()
{
    auto *view = new ScoredPassage;
    view->setFontSize(22);
    view->setLineSpacing(14);
    view->setChars(scoredFixture());
    return titled(QStringLiteral("成绩（无拼音）"), view);
}

// Each status and band large, to check the lines under and through characters.
QWidget *scoredStatuses()
{
    auto *view = new ScoredPassage;
    view->setFontSize(40);
    view->setLineSpacing(14);
    view->setLive(true);
    // The scores 95, 75 and 30 cover high, middle and low for characters read correctly; the
    // others take one status each. Two pending characters in a row show how neighbours join.
    view->setChars({CharScore("优", 95, CharStatus::ok, 0.1), CharScore("良", 75, CharStatus::ok, 0.4),
                    CharScore("中", 60, CharStatus::substituted, 0.7), CharScore("差", 30, CharStatus::ok, 1.0),
                    CharScore("川", 0, CharStatus::missed), CharScore("，", 0, CharStatus::skipped),
                    CharScore("当", 0, CharStatus::pending), CharScore("后", 0, CharStatus::pending)});
    return titled(QStringLiteral("各种状态"), view);
}

QWidget *scoredPassagePinyin()
{
    auto *view = new ScoredPassage;
    view->setFontSize(24);
    view->setLineSpacing(8);
    view->setChars(scoredFixture());
    // Aligned against the same passageText that scoredFixture() walks, so syllables and scores
    // describe the same characters.
    view->setPinyin(PinyinText::align(passageText, passagePinyin));
    view->setCentered(true);
    return titled(QStringLiteral("成绩（拼音，居中）"), view);
}

QWidget *scoredPassageLive()
{
    auto *view = new ScoredPassage;
    view->setFontSize(22);
    view->setLineSpacing(14);
    view->setLive(true);
    // Stops after 洒, in the middle of a clause, so scored and pending characters meet on one line.
    view->setChars(liveFixture(14));
    return titled(QStringLiteral("朗读中"), view);
}

QWidget *coloring()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // All three samples share font and spacing, so they differ only in the colours their runs
    // carry.
    auto make = [](const StyledRuns &runs) {
        auto *v = new StyledRunsView;
        v->setFont(Theme::serifFont(20));
        v->setLineSpacing(8);
        v->setStyledRuns(runs);
        return v;
    };
    // The flag passed to coloredPassage() goes with the fixture: true for the half-read passage,
    // false for the finished one.
    layout->addWidget(titled(QStringLiteral("朗读着色（实时）"), make(coloredPassage(liveFixture(14), true))));
    layout->addWidget(titled(QStringLiteral("朗读着色（评分后）"), make(coloredPassage(scoredFixture(), false))));
    // A list of its own, so changing an entry leaves the two samples above as they are.
    QList<CharScore> recite = liveFixture(12);
    recite[5].status = CharStatus::substituted;
    layout->addWidget(titled(QStringLiteral("背诵"), make(recitePassage(recite))));
    return box;
}

QWidget *transcript()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("转写"));
    label->setFont(larkHeading());
    head->addWidget(label);
    // The stretch takes the spare width and pushes the legend to the right edge.
    head->addStretch(1);
    head->addWidget(new HighlightLegend);
    layout->addLayout(head);
    // The text is full of what a speaker might want to avoid: fillers such as 嗯 and 那个, the
    // doubled 然后然后 and vague words such as 差不多.
    layout->addWidget(new HighlightedTranscript(
        QStringLiteral("嗯，今天我想讲一下我的周末。那个，我觉得周末过得很开心，然后然后我们去了公园，"
                       "公园里人很多，大概有好几百人吧。反正就是很好玩，感觉差不多就是这样。"),
        17, 6));
    return box;
}

// Packs many kinds of block into one text, mostly without blank lines between them, so the change
// from one block to the next is tested too. The line --- follows a closed code block on purpose:
// directly under a paragraph, Markdown would read it as a heading's underline. The <b> tag shows
// what becomes of raw HTML.
QWidget *markdownText()
{
    auto *view = new MarkdownView(
        QStringLiteral(
            "# 周报\n"
            "本周完成了 **三项** 工作，详见 [项目页](https://example.com/p) 或来信 <mailto:team@example.com>。\n\n"
            "## 进展\n"
            "- 完成 *录音* 模块的重构\n"
            "  - 修复了 `audio.m4a` 写入的问题\n"
            "- 新增 ~~旧的~~ 新的评分方式\n"
            "1. 第一步\n"
            "2) 第二步\n"
            "- [x] 已完成的任务\n"
            "- [ ] 未完成的任务\n"
            "> 好记性不如烂笔头。\n"
            "```\n"
            "{\"title\": \"示例\", \"text\": \"正文\"}\n"
            "```\n"
            "---\n"
            "### 下周\n"
            "继续打磨 <b>细节</b>。"),
        15);
    return view;
}

QWidget *cards()
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const char *titles[] = {"普通", "悬停", "按下"};
    for (int i = 0; i < 3; ++i) {
        auto *card = new CardButton;
        // Without animation a state change shows at once, so the grab cannot catch a card halfway.
        card->setAnimated(false);
        auto *t = new QLabel(QString::fromUtf8(titles[i]));
        t->setFont(larkHeading());
        auto *m = new QLabel(QStringLiteral("来自 新闻 · 186 字"));
        m->setFont(larkMeta());
        card->contentLayout()->addWidget(t);
        card->contentLayout()->addWidget(m);
        layout->addWidget(card);
        if (i == 1) {
            // No mouse is involved: the event goes straight to the inner card, not to the button.
            // sendEvent() delivers it before returning and does not take ownership, so it can live
            // on the stack.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(card->card(), &enter);
        }
        // Setting the down state is followed by calling pressed by name, so whatever hangs on it
        // runs as in a real press. The name is looked up at run time; the compiler would not
        // notice a rename.
        if (i == 2)
            card->setDown(true), QMetaObject::invokeMethod(card, "pressed");
    }
    return box;
}

QWidget *icons()
{
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // The names come from Icons itself, so a new symbol joins the picture without a change here.
    const QStringList symbols = Icons::symbols();
    const int columns = 3;
    for (int i = 0; i < symbols.size(); ++i) {
        auto *icon = new QLabel;
        icon->setPixmap(Icons::icon(symbols[i]).pixmap(22, 22));
        auto *name = new QLabel(symbols[i]);
        name->setFont(larkMeta());
        // Each entry fills two grid columns, icon then name, so three entries make six. For i = 4
        // that is row 1, with the icon in column 2 and the name in column 3.
        grid->addWidget(icon, i / columns, (i % columns) * 2);
        grid->addWidget(name, i / columns, (i % columns) * 2 + 1);
    }
    return box;
}

// The widget on a padded sheet, as it sits in a page.
QWidget *padded(QWidget *content)
{
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(content);
    return window;
}

} // namespace

// A height of 0: as tall as the content needs at that width.
VOXLARK_SHOT("scored-passage", QSize(560, 0))
{
    // The padding takes 20 on either side, so of the 560 the passage has 520 to wrap in.
    return padded(scoredPassage());
}
VOXLARK_SHOT("scored-passage-pinyin", QSize(640, 0))
{
    return padded(scoredPassagePinyin());
}
VOXLARK_SHOT("scored-passage-live", QSize(560, 0))
{
    return padded(scoredPassageLive());
}
VOXLARK_SHOT("scored-statuses", QSize(420, 0))
{
    return padded(scoredStatuses());
}
VOXLARK_SHOT("passage-coloring", QSize(560, 0))
{
    return padded(coloring());
}
VOXLARK_SHOT("highlighted-transcript", QSize(560, 0))
{
    return padded(transcript());
}
VOXLARK_SHOT("markdown", QSize(560, 0))
{
    return padded(markdownText());
}
VOXLARK_SHOT("cards", QSize(560, 0))
{
    return padded(cards());
}
VOXLARK_SHOT("icons", QSize(720, 0))
{
    // Wider than the other shots: after padding, 680 is left for six grid columns with five gaps
    // of 10 between them.
    return padded(icons());
}

/*
 * Builds the first page of the setup as one centred, scrolling column: welcome text, a card for
 * the default models, a card for a custom choice, the download sources and a way to skip. The page
 * decides nothing itself: its buttons are tied to startDefault, customize and skip. The size and
 * warning texts of the default card start empty, and showTotal fills them whenever it is called.
 */
#include "setup/SetupChooseStep.h"

#include "models/CatalogModel.h"
#include "setup/DownloadSources.h"
#include "setup/SetupCard.h"
#include "setup/SetupParts.h"
#include "setup/SetupView.h"
#include "util/ByteSize.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

namespace {

// The row is returned without a parent; the card's addLayout takes it over.
QHBoxLayout *cardHeadline(const QString &symbol, const QString &text)
{
    using namespace SetupParts;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(symbolLabel(symbol, 18, Theme::color(Tone::primary)));
    row->addWidget(textLabel(text, larkHeading()));
    row->addStretch(1);
    return row;
}

QWidget *modelLine(const QString &label, const QString &name, qint64 megabytes)
{
    using namespace SetupParts;
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *caption = new InkLabel(label, larkBody(), Ink{Tone::secondary});
    // One fixed caption width makes the model names of successive lines start at the same place.
    caption->setFixedWidth(90);
    row->addWidget(caption);
    auto *model = textLabel(name, larkBody());
    setPlainToolTip(model, name);
    // The name takes all the width between caption and size, which pushes the sizes to the right
    // edge; the tooltip holds the name in full.
    row->addWidget(model, 1);
    row->addWidget(new InkLabel(byteSize::megabytesText(megabytes), larkMeta(), Ink{Tone::secondary}));
    return line;
}

// Cards and texts of a fixed width are centred by a row of their own: a
// widget added to the column with an alignment is laid out at its preferred
// height, which cuts its wrapped lines when the window is narrow enough to
// make them wrap once more.
void addCentred(QVBoxLayout *column, QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    column->addLayout(row);
}

} // namespace

// Creates m_total and m_warning, which showTotal writes to, so it has to run in the constructor.
// It returns the start button because the constructor needs it again for the Return key once the
// page is complete.
QPushButton *SetupChooseStep::buildDefaultCard(QVBoxLayout *column)
{
    using namespace SetupParts;
    const LocalLLMModel &llm = SetupView::defaultLLM();
    auto *defaults = new SetupCard(ScorePalette::accent.ink(0.5), 10);
    defaults->setObjectName(QStringLiteral("defaultCard"));
    defaults->content()->addLayout(cardHeadline(QStringLiteral("checkmark.seal"), QStringLiteral("默认配置（推荐）")));
    defaults->content()->addWidget(
        modelLine(QStringLiteral("语音识别"), ModelCatalog::defaultASRName, ModelCatalog::defaultASR().sizeMB));
    defaults->content()->addWidget(modelLine(QStringLiteral("本地 AI 评价"), llm.file, llm.sizeMB()));
    // Empty for now: the total and the warning are handed in later through showTotal.
    m_total = new InkLabel(QString(), larkMeta(), Ink{Tone::secondary});
    m_total->setObjectName(QStringLiteral("defaultTotal"));
    m_total->setWordWrap(true);
    defaults->content()->addWidget(m_total);
    m_warning = new InkLabel(QString(), larkMeta());
    m_warning->setFixedColor(warningOrange());
    m_warning->setObjectName(QStringLiteral("defaultWarning"));
    m_warning->setWordWrap(true);
    defaults->content()->addWidget(m_warning);
    QPushButton *start = prominentButton(QStringLiteral("使用默认配置，开始下载"), QStringLiteral("startDefault"));
    connect(start, &QPushButton::clicked, this, &SetupChooseStep::startDefault);
    defaults->content()->addWidget(start);
    addCentred(column, defaults);
    return start;
}

// Nothing here is kept in a member or returned, since no text of this card changes after it is
// built.
void SetupChooseStep::buildCustomCard(QVBoxLayout *column)
{
    using namespace SetupParts;
    auto *custom = new SetupCard(Ink{Tone::tertiary, 0.45}, 8);
    custom->setObjectName(QStringLiteral("customCard"));
    custom->content()->addLayout(cardHeadline(QStringLiteral("slider.horizontal.3"), QStringLiteral("自定义配置")));
    auto *customText =
        new InkLabel(QStringLiteral("自己选择要下载的语音识别模型和本地 LLM，或者不下载本地 LLM、改用云端服务。"),
                     larkMeta(), Ink{Tone::secondary});
    customText->setWordWrap(true);
    custom->content()->addWidget(customText);
    auto *customize = new QPushButton(QStringLiteral("自定义…"));
    customize->setObjectName(QStringLiteral("customize"));
    connect(customize, &QPushButton::clicked, this, &SetupChooseStep::customize);
    // Aligned left, so the button keeps its natural width; the start button of the default card
    // has no alignment and fills the row.
    custom->content()->addWidget(customize, 0, Qt::AlignLeft);
    addCentred(column, custom);
}

SetupChooseStep::SetupChooseStep(AppState &app, QWidget *parent) : QWidget(parent)
{
    using namespace SetupParts;
    setObjectName(QStringLiteral("setupChoose"));
    auto *content = new QWidget;
    // This column and the one at the end of the constructor share the spare height equally, which
    // centres the page vertically in a tall window.
    auto *column = centredColumn(content, 20);
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("sparkles"), 52, ScorePalette::accent()), 0, Qt::AlignHCenter);
    column->addWidget(textLabel(QStringLiteral("欢迎使用禾声"), larkTitle()), 0, Qt::AlignHCenter);
    auto *intro = new InkLabel(
        QStringLiteral("先做一次初始化，下载好语音识别和 AI 评价所需的模型。完成后无需任何其他配置就能直接练习。"),
        larkBody(), Ink{Tone::secondary});
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    // A fixed width gives the wrapped text a definite line length; with addCentred it then gets
    // the height its lines need.
    intro->setFixedWidth(420);
    addCentred(column, intro);

    QPushButton *start = buildDefaultCard(column);

    buildCustomCard(column);

    auto *sources = new DownloadSources(app);
    sources->setObjectName(QStringLiteral("chooseSources"));
    addCentred(column, sources);

    auto *skip = new QPushButton(QStringLiteral("跳过，稍后在 设置 → 模型 里配置"));
    skip->setObjectName(QStringLiteral("skipSetup"));
    skip->setFlat(true);
    skip->setFont(larkMeta());
    skip->setCursor(Qt::PointingHandCursor);
    // A flat button has no frame to mark it, so its text takes the accent colour. Only that role
    // is changed in a copy of the button's own palette.
    QPalette p = skip->palette();
    p.setColor(QPalette::ButtonText, ScorePalette::accent.in(p));
    skip->setPalette(p);
    connect(skip, &QPushButton::clicked, this, &SetupChooseStep::skip);
    column->addWidget(skip, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Done last, when the column holds all its parts: the content becomes the scrolling body of
    // this page.
    fillScrolling(this, content);
    addReturnAction(this, start);
}

void SetupChooseStep::showTotal(qint64 megabytes, const std::optional<QString> &warning)
{
    // The size is the caller's figure, in megabytes; nothing is summed here.
    const QString total = QStringLiteral("将自动下载以上模型，共约 ") + byteSize::megabytesText(megabytes)
                        + QStringLiteral("，完全离线运行，录音与转写不会上传。");
    m_total->setText(total);
    // Its two lines, not a full line and a lone "传。".
    m_total->setMaximumWidth(SetupParts::widthWithoutLoneLastLine(total, m_total->font(), SetupCard::contentWidth));
    // Without a warning the label is emptied and hidden, and a hidden widget takes no room in the
    // layout, so the start button moves up. Visibility follows whether a value is present, not
    // whether its text is empty.
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
}

} // namespace lark

#include "readaloud/ReadAloudView.h"

#include "audio/AudioPlayback.h"
#include "readaloud/ReadAloudChooser.h"
#include "readaloud/ReadAloudReader.h"
#include "sessions/ReadAloudSession.h"
#include "state/AppState.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

using Phase = ReadAloudSession::Phase;

namespace {

bool choosing(Phase phase)
{
    return phase == Phase::idle || phase == Phase::loading || phase == Phase::choosing;
}

} // namespace

ReadAloudView::ReadAloudView(AppState &app, std::shared_ptr<ReadAloudSession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_sample(std::make_unique<AudioPlayback>())
{
    setObjectName(QStringLiteral("readAloud"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: back item, then the alignment picker and the pinyin switch.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("readAloudHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 6, 12, 6);
    m_back = new QWidget(m_header);
    auto *backRow = new QHBoxLayout(m_back);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->setSpacing(4);
    auto *backButton = new QToolButton(m_back);
    backButton->setObjectName(QStringLiteral("readAloudBack"));
    backButton->setAutoRaise(true);
    backButton->setText(QStringLiteral("每日朗诵"));
    backButton->setIcon(Icons::icon(QStringLiteral("chevron.left")));
    backButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backButton->setToolTip(QStringLiteral("返回选题"));
    connect(backButton, &QToolButton::clicked, this, [this] { m_session->backToChoosing(); });
    backRow->addWidget(backButton);
    m_backTitle = new InkLabel(QString(), m_back);
    m_backTitle->setWordWrap(true);
    m_backTitle->setObjectName(QStringLiteral("readAloudBackTitle"));
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    m_backTitle->setFont(semibold);
    m_backTitle->setElideMiddle(false);
    m_backTitle->setMaxLines(1);
    m_backTitle->setWordWrap(false);
    backRow->addWidget(m_backTitle, 1);
    header->addWidget(m_back, 1);
    header->addStretch(0);
    m_align = new SegmentedPicker({{QStringLiteral("左对齐"), QStringLiteral("text.alignleft")},
                                   {QStringLiteral("居中"), QStringLiteral("text.aligncenter")}},
                                  m_header);
    m_align->setObjectName(QStringLiteral("readAloudAlign"));
    m_align->setAccessibleName(QStringLiteral("对齐"));
    m_align->setToolTip(QStringLiteral("正文对齐方式"));
    connect(m_align, &SegmentedPicker::chosen, this, [this](int index) {
        m_session->setAlignOverride(index == 1 ? TextAlign::center : TextAlign::left);
    });
    header->addWidget(m_align);
    m_pinyinItem = new QWidget(m_header);
    auto *pinyinRow = new QHBoxLayout(m_pinyinItem);
    pinyinRow->setContentsMargins(12, 0, 0, 0);
    pinyinRow->setSpacing(6);
    m_pinyin = new QCheckBox(QStringLiteral("显示拼音"), m_pinyinItem);
    m_pinyin->setObjectName(QStringLiteral("readAloudPinyin"));
    m_pinyin->setAccessibleName(QStringLiteral("显示拼音"));
    connect(m_pinyin, &QCheckBox::toggled, this, [this](bool on) {
        // Saved with the configuration at once.
        m_app.updateConfig([on](AppConfig &config) { config.showPinyin = on; });
    });
    pinyinRow->addWidget(m_pinyin);
    header->addWidget(m_pinyinItem);
    layout->addWidget(m_header);

    m_confetti = new ConfettiLayer(this);
    m_chooser = new ReadAloudChooser(m_app, m_session, this);
    m_chooser->setObjectName(QStringLiteral("readAloudChooser"));
    layout->addWidget(m_chooser, 1);
    m_reader = new ReadAloudReader(m_app, m_session, *m_sample, m_confetti, this);
    m_reader->setObjectName(QStringLiteral("readAloudReader"));
    layout->addWidget(m_reader, 1);

    m_message = new InkLabel(QString(), this);
    m_message->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("readAloudMessage"));
    m_message->setFont(larkBody());
    m_message->setInk(ScorePalette::record.ink());
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(m_message);
    m_confetti->raise();

    connect(m_session.get(), &Observable::changed, this, &ReadAloudView::onSession);
    connect(&m_app, &Observable::changed, this, [this](int field) {
        if (field == AppState::Config)
            updateHeader();
    });
    updateRegion();
    updateHeader();
    updateMessage();
    // A new session opens on the chooser.
    m_session->showChooser();
}

ReadAloudView::~ReadAloudView()
{
    // The sample never plays on after its page is gone.
    m_sample->stop();
}

QString ReadAloudView::navigationTitle() const
{
    return m_title;
}

void ReadAloudView::onSession(int field)
{
    switch (field) {
    case ReadAloudSession::PhaseField:
        updateRegion();
        updateHeader();
        break;
    case ReadAloudSession::SelectedField:
    case ReadAloudSession::AlignOverrideField:
        updateHeader();
        break;
    case ReadAloudSession::MessageField:
        updateMessage();
        break;
    default:
        break;
    }
}

void ReadAloudView::updateRegion()
{
    const bool chooser = choosing(m_session->phase());
    m_chooser->setVisible(chooser);
    m_reader->setVisible(!chooser);
}

void ReadAloudView::updateHeader()
{
    const Phase phase = m_session->phase();
    const std::optional<PassageCandidate> &selected = m_session->selected();
    const std::optional<QString> articleTitle =
        !choosing(phase) && selected ? std::optional<QString>(selected->item.title) : std::nullopt;
    const bool backable = phase == Phase::ready || phase == Phase::done;

    QString title;
    if (!backable)
        title = articleTitle ? QStringLiteral("每日朗诵 - ") + *articleTitle : QStringLiteral("每日朗诵");
    if (title != m_title) {
        m_title = title;
        setWindowTitle(title);
        emit navigationTitleChanged(title);
    }

    m_back->setVisible(backable && articleTitle.has_value());
    m_backTitle->setFullText(QStringLiteral("- ") + articleTitle.value_or(QString()));
    const bool reader = !choosing(phase) && selected.has_value();
    m_align->setVisible(reader);
    m_align->setCurrent(m_session->align() == TextAlign::center ? 1 : 0);
    m_pinyinItem->setVisible(!choosing(phase) && m_session->pinyinChars().has_value());
    if (!m_pinyin->hasFocus() && m_pinyin->isChecked() != m_app.config().showPinyin) {
        const QSignalBlocker block(m_pinyin);
        m_pinyin->setChecked(m_app.config().showPinyin);
    }
    m_header->setVisible(!m_back->isHidden() || !m_align->isHidden() || !m_pinyinItem->isHidden());
}

void ReadAloudView::updateMessage()
{
    const std::optional<QString> &message = m_session->message();
    m_message->setFullText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

} // namespace lark

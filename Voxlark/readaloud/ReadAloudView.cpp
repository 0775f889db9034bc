/*
 * Builds the read-aloud page once and keeps it in step with the session. The chooser and the
 * reader both exist from the start, and the session's phase decides which one shows. Clicks write
 * to the session or the configuration; changes reported by either come back through the observers,
 * which call the update methods. Those methods read the current state afresh instead of taking
 * values from the notification, so calling one again is harmless.
 */
#include "readaloud/ReadAloudView.h"

#include "audio/AudioPlayback.h"
#include "readaloud/ReadAloudChooser.h"
#include "readaloud/ReadAloudReader.h"
#include "sessions/ReadAloudSession.h"
#include "state/AppState.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/InkLabel.h"
#include "widgets/PracticePageFrame.h"
#include "widgets/SegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lark {

namespace {

// Idle and loading count as choosing too, so the chooser is already up before there is anything to
// pick. Every other phase belongs to the reader.
bool choosing(ReadAloudSession::Phase phase)
{
    return phase == ReadAloudSession::Phase::idle || phase == ReadAloudSession::Phase::loading
        || phase == ReadAloudSession::Phase::choosing;
}

} // namespace

ReadAloudView::ReadAloudView(AppState &app, std::shared_ptr<ReadAloudSession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_sample(std::make_unique<AudioPlayback>())
{
    setObjectName(QStringLiteral("readAloud"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PracticePageFrame::Look look(QStringLiteral("每日朗诵"), QStringLiteral("返回选题"));
    // Room under the alignment picker and the pinyin switch.
    look.headerBottomMargin = 6;
    m_frame = new PracticePageFrame(look, this);
    layout->addWidget(m_frame);

    // Header: back item, then the alignment picker and the pinyin switch.
    m_frame->header()->setObjectName(QStringLiteral("readAloudHeader"));
    m_frame->backButton()->setObjectName(QStringLiteral("readAloudBack"));
    m_frame->backTitle()->setObjectName(QStringLiteral("readAloudBackTitle"));
    connect(m_frame, &PracticePageFrame::backClicked, this, [this] { m_session->backToChoosing(); });
    m_align = new SegmentedPicker({{QStringLiteral("左对齐"), QStringLiteral("text.alignleft")},
                                   {QStringLiteral("居中"), QStringLiteral("text.aligncenter")}},
                                  m_frame->header());
    m_align->setObjectName(QStringLiteral("readAloudAlign"));
    m_align->setAccessibleName(QStringLiteral("对齐"));
    m_align->setToolTip(QStringLiteral("正文对齐方式"));
    // Index 1 is centred and 0 is left, in the order of the items above; updateHeader maps the
    // alignment back to the same indexes, so the two must change together.
    connect(m_align, &SegmentedPicker::chosen, this,
            [this](int index) { m_session->setAlignOverride(index == 1 ? TextAlign::center : TextAlign::left); });
    m_frame->addHeaderControl(m_align);
    m_pinyinItem = new QWidget(m_frame->header());
    auto *pinyinRow = new QHBoxLayout(m_pinyinItem);
    pinyinRow->setContentsMargins(12, 0, 0, 0);
    pinyinRow->setSpacing(6);
    m_pinyin = new QCheckBox(QStringLiteral("显示拼音"), m_pinyinItem);
    m_pinyin->setObjectName(QStringLiteral("readAloudPinyin"));
    m_pinyin->setAccessibleName(QStringLiteral("显示拼音"));
    // This signal also fires when code changes the box, which is why updateHeader blocks it while
    // copying the configuration in.
    connect(m_pinyin, &QCheckBox::toggled, this, [this](bool on) {
        // Saved with the configuration at once.
        m_app.updateConfig([on](AppConfig &config) { config.showPinyin = on; });
    });
    pinyinRow->addWidget(m_pinyin);
    m_frame->addHeaderControl(m_pinyinItem);

    // A direct child of the page and not part of its layout, so it can lie over the frame. It has
    // to exist before the reader, which receives it in its constructor.
    m_confetti = new ConfettiLayer(this);
    m_chooser = new ReadAloudChooser(m_app, m_session, m_frame);
    m_chooser->setObjectName(QStringLiteral("readAloudChooser"));
    // Chooser and reader share the body with equal stretch. A hidden widget takes no room in a
    // layout, so the one showing gets the space of both.
    m_frame->body()->addWidget(m_chooser, 1);
    m_reader = new ReadAloudReader(m_app, m_session, *m_sample, m_confetti, m_frame);
    m_reader->setObjectName(QStringLiteral("readAloudReader"));
    m_frame->body()->addWidget(m_reader, 1);
    m_frame->messageLine()->setObjectName(QStringLiteral("readAloudMessage"));
    m_confetti->raise();

    observe(m_session.get(), this, &ReadAloudView::onSession);
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            updateHeader();
    });
    // Fills in the starting state by hand, without waiting for a first notification. The observers
    // are already in place, so a change caused by showChooser below reaches onSession.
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

InkLabel *ReadAloudView::messageLine() const
{
    return m_frame->messageLine();
}

QWidget *ReadAloudView::backItem() const
{
    return m_frame->backItem();
}

QString ReadAloudView::navigationTitle() const
{
    return m_title;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a field is added. A phase change refreshes the header as well as the region, because the title,
// the back item and both controls depend on the phase.
void ReadAloudView::onSession(ReadAloudSession::Field field)
{
    switch (field) {
    case ReadAloudSession::Field::Phase:
        updateRegion();
        updateHeader();
        break;
    case ReadAloudSession::Field::Selected:
    case ReadAloudSession::Field::AlignOverride: updateHeader(); break;
    case ReadAloudSession::Field::Message: updateMessage(); break;
    case ReadAloudSession::Field::Candidates:
    case ReadAloudSession::Field::NewsErrors:
    case ReadAloudSession::Field::NewsFeed:
    case ReadAloudSession::Field::Chars:
    case ReadAloudSession::Field::Level:
    case ReadAloudSession::Field::Recite:
    case ReadAloudSession::Field::StartedAt:
    case ReadAloudSession::Field::Result:
    case ReadAloudSession::Field::Entry:
    case ReadAloudSession::Field::ScoringHint:
    case ReadAloudSession::Field::NextBank: break;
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
    const ReadAloudSession::Phase phase = m_session->phase();
    const std::optional<PassageCandidate> &selected = m_session->selected();
    // Empty while choosing even if the session still holds a selection, so a passage picked
    // earlier does not leave its title on the chooser page.
    const std::optional<QString> articleTitle =
        !choosing(phase) && selected ? std::optional<QString>(selected->item.title) : std::nullopt;
    const bool backable = phase == ReadAloudSession::Phase::ready || phase == ReadAloudSession::Phase::done;

    QString title;
    if (!backable)
        title = articleTitle ? QStringLiteral("每日朗诵 - ") + *articleTitle : QStringLiteral("每日朗诵");
    // Announces real changes only. The first call comes from the constructor, before anyone
    // outside can have connected to the signal, so an owner has to read navigationTitle() once for
    // the starting title.
    if (title != m_title) {
        m_title = title;
        setWindowTitle(title);
        emit navigationTitleChanged(title);
    }

    m_frame->backItem()->setVisible(backable && articleTitle.has_value());
    m_frame->setBackTitle(articleTitle.value_or(QString()));
    const bool reader = !choosing(phase) && selected.has_value();
    m_align->setVisible(reader);
    m_align->setCurrent(m_session->align() == TextAlign::center ? 1 : 0);
    // The switch shows only when the session has pinyin for the passage, whatever the saved
    // setting says.
    m_pinyinItem->setVisible(!choosing(phase) && m_session->pinyinChars().has_value());
    // The box is left alone while it has the keyboard focus. Otherwise it follows the
    // configuration, with signals blocked so that setChecked does not trigger another save.
    if (!m_pinyin->hasFocus() && m_pinyin->isChecked() != m_app.config().showPinyin) {
        const QSignalBlocker block(m_pinyin);
        m_pinyin->setChecked(m_app.config().showPinyin);
    }
    // Asks isHidden, the widget's own flag, and not isVisible, which is also false when a parent
    // is hidden. With isVisible, a header hidden once would make its items count as invisible and
    // would never come back.
    m_frame->header()->setVisible(!m_frame->backItem()->isHidden() || !m_align->isHidden()
                                  || !m_pinyinItem->isHidden());
}

void ReadAloudView::updateMessage()
{
    m_frame->setMessage(m_session->message());
}

} // namespace lark

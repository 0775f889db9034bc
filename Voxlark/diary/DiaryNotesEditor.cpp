/*
 * Edits the session's notes as plain text and shows the same text rendered as Markdown, one view
 * at a time. Typing is written to the session, whose Work notice leads to showWork() and so to the
 * preview; a change made elsewhere takes the same path into the editor. Comparing texts in both
 * directions keeps the two from answering each other endlessly. The session is held by reference
 * and has to outlive the widget.
 */
#include "diary/DiaryNotesEditor.h"

#include "widgets/HintedTextEdit.h"

#include "sessions/DiarySession.h"
#include "state/AppState.h"
#include "widgets/InkLabel.h"
#include "widgets/MarkdownView.h"
#include "widgets/PanelCard.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

// With a style the target is ignored and the style's own hint is used. Without one the target is
// given in whole minutes, rounded down: 150 seconds reads as 2, and a negative target counts as 0.
QString DiaryNotesEditor::prompt(std::optional<SpeakStyle> style, int targetSeconds)
{
    const QString head = style ? speakStyle::hint(*style)
                               : QStringLiteral("先把今天的工作内容大致写下来，随后对着它口述一遍，目标约 ")
                                     + QString::number(std::max(0, targetSeconds) / 60)
                                     + QStringLiteral(" 分钟。写要点就行，不用成文；也可以不写，直接点「开始口述」。");
    return head + QStringLiteral(" 支持 Markdown（标题、列表、- [ ] 待办、**加粗**）。");
}

// The result is both displayed as a hint and written into the notes, so it has to be Markdown that
// can stand as real content.
QString DiaryNotesEditor::example(std::optional<SpeakStyle> style)
{
    if (style)
        return speakStyle::example(*style);
    return QStringLiteral("## 今天做了什么\n"
                          "- 上午：评审新版订单页的需求，确认了 3 处改动\n"
                          "- 下午：修复支付回调超时的问题，已提交代码待测试\n"
                          "- 和测试同事对了一遍回归用例\n"
                          "\n"
                          "## 遇到的问题\n"
                          "- 网关的重试策略不合理，导致偶发超时\n"
                          "\n"
                          "## 明天计划\n"
                          "- [ ] 跟进测试结果\n"
                          "- [ ] 准备周三的灰度发布");
}

// Built from example(), so the hint shows the very text that the fill button would insert.
QString DiaryNotesEditor::placeholder(std::optional<SpeakStyle> style)
{
    return QStringLiteral("示例（点上面的「填入示例」可直接使用）：\n\n") + example(style);
}

DiaryNotesEditor::DiaryNotesEditor(AppState &app, DiarySession &session, bool preview, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(session), m_preview(preview)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_prompt = InkLabel::paragraph(QString(), larkBody(), Ink{Tone::secondary}, this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    column->addWidget(m_prompt);

    auto *row = new QHBoxLayout;
    m_toggle = new SegmentedPicker({QStringLiteral("编辑"), QStringLiteral("预览")}, this);
    m_toggle->setFixedWidth(140);
    m_toggle->setObjectName(QStringLiteral("previewToggle"));
    m_toggle->setAccessibleName(QStringLiteral("编辑或预览"));
    m_fill = new QPushButton(QStringLiteral("填入示例"), this);
    m_fill->setObjectName(QStringLiteral("fillExample"));
    row->addWidget(m_toggle);
    row->addWidget(m_fill);
    row->addStretch(1);
    column->addLayout(row);

    auto *card = new PanelCard(0, true, this);
    card->setObjectName(QStringLiteral("editorCard"));
    card->stack()->setContentsMargins(8, 8, 8, 8);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Read once: the editor and the preview keep this size for the widget's life.
    const double size = app.config().fontSize;

    // The example hint is long at large font sizes: it scrolls in the
    // editor rather than being cut at the bottom.
    m_editor = new HintedTextEdit(card);
    m_editor->setObjectName(QStringLiteral("notesEditor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Theme::monoFont(size));
    // The viewport would otherwise paint its own background over the card.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    card->stack()->addWidget(m_editor);

    m_previewArea = new QScrollArea(card);
    m_previewArea->setObjectName(QStringLiteral("notesPreview"));
    m_previewArea->setFrameShape(QFrame::NoFrame);
    // Lets the preview take the width of the area, so its text wraps instead of running off
    // sideways.
    m_previewArea->setWidgetResizable(true);
    m_previewArea->viewport()->setAutoFillBackground(false);
    m_markdown = new MarkdownView(session.work(), size);
    m_markdown->setAutoFillBackground(false);
    m_previewArea->setWidget(m_markdown);
    card->stack()->addWidget(m_previewArea);
    column->addWidget(card, 1);

    // Index 1 is 预览, the second of the labels given to the picker.
    connect(m_toggle, &SegmentedPicker::chosen, this, [this](int index) { setPreview(index == 1); });
    connect(m_fill, &QPushButton::clicked, this, [this] {
        // Replaces all the notes, including anything already typed. The new text reaches the
        // editor by way of the session, and the editor is then brought to the front.
        m_session.setWork(example(m_session.style()));
        setPreview(false);
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged can also fire when the plain text is the same, for instance on a formatting
        // change; the comparison keeps that from reaching the session.
        if (m_editor->toPlainText() != m_session.work())
            m_session.setWork(m_editor->toPlainText());
    });
    observe(&session, this, &DiaryNotesEditor::onSession);
    // The three calls give the new widgets their first content and state, since no notice has come
    // yet. m_preview already holds the same value, so setPreview() emits nothing here.
    refreshTexts();
    showWork();
    setPreview(preview);
    m_toggle->setCurrent(preview ? 1 : 0);
}

// Fields that affect the notes update the views, and fields that affect the style update the
// prompt and the hint. The rest are listed by name instead of under a default, so an added field
// can draw a compiler warning.
void DiaryNotesEditor::onSession(DiarySession::Field field)
{
    switch (field) {
    case DiarySession::Field::Work: showWork(); break;
    case DiarySession::Field::Mode:
    case DiarySession::Field::IntroStyle:
    case DiarySession::Field::ReportStyle: refreshTexts(); break;
    case DiarySession::Field::Phase:
    case DiarySession::Field::Topic:
    case DiarySession::Field::LiveText:
    case DiarySession::Field::Transcript:
    case DiarySession::Field::Level:
    case DiarySession::Field::StartedAt:
    case DiarySession::Field::Entry:
    case DiarySession::Field::Metrics:
    case DiarySession::Field::Evaluation:
    case DiarySession::Field::Polished:
    case DiarySession::Field::IsTranscribing:
    case DiarySession::Field::IsPolishing:
    case DiarySession::Field::IsReporting:
    case DiarySession::Field::ReportDraft:
    case DiarySession::Field::Report:
    case DiarySession::Field::Message: break;
    }
}

// Also moves the toggle, because the call may come from the fill button or from outside. The new
// value is stored before the signal goes out, so a listener that calls back with the same value
// causes no second signal.
void DiaryNotesEditor::setPreview(bool preview)
{
    const bool changed = preview != m_preview;
    m_preview = preview;
    m_toggle->setCurrent(preview ? 1 : 0);
    m_editor->setVisible(!preview);
    m_previewArea->setVisible(preview);
    if (changed)
        emit previewChanged(preview);
}

// Both texts depend on the style, so they change together.
void DiaryNotesEditor::refreshTexts()
{
    m_prompt->setText(prompt(m_session.style(), m_session.targetSeconds()));
    m_editor->setHint(placeholder(m_session.style()));
}

void DiaryNotesEditor::showWork()
{
    // Only a change from elsewhere (the example button, a new piece) is
    // written into the editor, so typing keeps its cursor.
    if (m_editor->toPlainText() != m_session.work()) {
        // setPlainText() would fire textChanged and send the session's own text back to it. It
        // also resets the cursor and the undo history, which is why it runs only on a real
        // difference.
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(m_session.work());
    }
    // Updated even while hidden, so switching to the preview needs no further work.
    m_markdown->setSource(m_session.work());
}

} // namespace lark

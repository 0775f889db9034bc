/*
 * Keeps two text fields and the configuration in step in both directions, under a header line that
 * folds them away. Typing writes to AppState, and each configuration notice runs showConfig, which
 * brings the stored values back to the fields. The header's checked state, its arrow and the
 * visibility of the body always change together in setOpen, whether a click or a caller asks for
 * it.
 */
#include "setup/DownloadSources.h"

#include "state/AppState.h"
#include "widgets/FollowField.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

DownloadSources::DownloadSources(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_header = new QToolButton;
    m_header->setObjectName(QStringLiteral("sourcesToggle"));
    m_header->setText(QStringLiteral("下载源（网络慢或下载失败时再改）"));
    m_header->setFont(larkMeta());
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Arrow, unchecked header and the hidden body below form the closed state; setOpen is not
    // called at construction, so the three are set to agree by hand.
    m_header->setArrowType(Qt::RightArrow);
    // A disclosure line, not a toggle button: no sunken look when open.
    m_header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_header->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_header, 0, Qt::AlignLeft);

    m_body = new QWidget;
    auto *form = new QFormLayout(m_body);
    form->setContentsMargins(18, 0, 0, 0);
    form->setSpacing(6);
    m_mirror = new QLineEdit;
    m_mirror->setObjectName(QStringLiteral("mirrorField"));
    m_mirror->setPlaceholderText(QStringLiteral("例如 https://ghfast.top/"));
    m_hfMirror = new QLineEdit;
    m_hfMirror->setObjectName(QStringLiteral("hfMirrorField"));
    m_hfMirror->setPlaceholderText(QStringLiteral("例如 https://hf-mirror.com"));
    for (QLineEdit *field : {m_mirror, m_hfMirror})
        field->setFont(larkMeta());
    auto *mirrorLabel = new InkLabel(QStringLiteral("GitHub 加速前缀（可选）"), larkMeta(), Ink{Tone::primary});
    auto *hfLabel = new InkLabel(QStringLiteral("Hugging Face 镜像（可选）"), larkMeta(), Ink{Tone::primary});
    // The labels name their fields for screen readers too.
    mirrorLabel->setBuddy(m_mirror);
    hfLabel->setBuddy(m_hfMirror);
    form->addRow(mirrorLabel, m_mirror);
    form->addRow(hfLabel, m_hfMirror);
    auto *help = new InkLabel(QStringLiteral("留空则直连。语音识别模型 X-ASR 与本地 LLM 都从 Hugging Face 下载。"),
                              larkMeta(), Ink{Tone::secondary});
    help->setWordWrap(true);
    form->addRow(help);
    column->addWidget(m_body);
    m_body->hide();

    // Connected after the body exists, because setOpen uses it.
    connect(m_header, &QToolButton::toggled, this, &DownloadSources::setOpen);
    // Every edit is saved at once; the runner reads the values when it starts.
    connect(m_mirror, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_app.updateConfig([&](AppConfig &c) { c.downloadMirror = text; }); });
    // textEdited fires for the user's typing only, not for setText, so a value shown from the
    // configuration is not written back to it and cannot start a loop.
    connect(m_hfMirror, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_app.updateConfig([&](AppConfig &c) { c.hfMirror = text; }); });
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            showConfig();
    });
    // The observer reports later changes, so the values already stored are shown once here.
    showConfig();
}

bool DownloadSources::isOpen() const
{
    // isHidden tells whether the body itself was hidden. isVisible would also be false while a
    // parent is not shown, and would call an open group closed before its window appears.
    return !m_body->isHidden();
}

void DownloadSources::setOpen(bool open)
{
    {
        // When a caller opens the group, setChecked would emit toggled and enter setOpen a second
        // time; the blocker prevents that. After a click the state is already set and the call
        // changes nothing.
        const QSignalBlocker blocker(m_header);
        m_header->setChecked(open);
    }
    m_header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(open);
}

void DownloadSources::showConfig()
{
    followField(m_mirror, m_app.config().downloadMirror);
    followField(m_hfMirror, m_app.config().hfMirror);
}

} // namespace lark

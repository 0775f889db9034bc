/*
 * Creates all widgets of the row once; afterwards they are only shown, hidden, enabled or given
 * new contents. setState() decides which of the three right-hand widgets is visible, while
 * setProgress() and setRetryNote() can be called in any state and then change something that may
 * be hidden. A click changes no state here: it leaves as a signal, and the row looks the same
 * until setState() is called.
 */
#include "settings/CatalogModelRow.h"

#include "settings/SettingsForm.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace lark {

CatalogModelRow::CatalogModelRow(const CatalogModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new InkLabel(model.name, larkMeta());
    name->setObjectName(QStringLiteral("catalogName"));
    name->setElideMiddle(true);
    setPlainToolTip(name, model.name);
    m_detail = new QLabel(detail(model));
    m_detail->setObjectName(QStringLiteral("catalogDetail"));
    // Names and notes come from catalogue data, and QLabel's automatic format would render
    // anything in them that looks like markup.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(larkMeta());
    m_detail->setWordWrap(true);
    SettingsForm::tint(m_detail, Tone::secondary);
    texts->addWidget(name);
    texts->addWidget(m_detail);
    // The retry note goes under the entry's own lines rather than before
    // the bar: there it would take the width the name and the description
    // need, cutting the one and wrapping the other into a narrow column.
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("retryNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setFont(larkMeta());
    m_note->setWordWrap(true);
    SettingsForm::tint(m_note, Tone::secondary);
    m_note->setVisible(false);
    texts->addWidget(m_note);
    row->addLayout(texts, 1);

    m_installed = new QLabel(QStringLiteral("已安装"));
    m_installed->setObjectName(QStringLiteral("installedMark"));
    m_installed->setFont(larkMeta());
    SettingsForm::tint(m_installed, Tone::secondary);
    m_download = new QPushButton(QStringLiteral("下载"));
    m_download->setObjectName(QStringLiteral("downloadModel"));

    m_busy = new QWidget;
    auto *busy = new QHBoxLayout(m_busy);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(6);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("downloadProgress"));
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(80);
    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("cancelDownload"));
    busy->addWidget(m_bar);
    busy->addWidget(m_cancel);

    row->addWidget(m_installed, 0, Qt::AlignVCenter);
    row->addWidget(m_download, 0, Qt::AlignVCenter);
    row->addWidget(m_busy, 0, Qt::AlignVCenter);

    // Sends the row's own copy: the constructor's reference may no longer be valid when the button
    // is clicked.
    connect(m_download, &QPushButton::clicked, this, [this] { emit downloadRequested(m_model); });
    connect(m_cancel, &QPushButton::clicked, this, &CatalogModelRow::cancelRequested);
    // Has to come last, since setState() touches the mark, both buttons' containers and the note,
    // which must all exist by then.
    setState(State::download, true);
}

QString CatalogModelRow::detail(const CatalogModel &model)
{
    return asrModelKind::displayName(model.kind) + QStringLiteral(" · ") + QString::number(model.sizeMB)
         + QStringLiteral(" MB · ") + model.note;
}

QString CatalogModelRow::detailText() const
{
    return m_detail->text();
}

void CatalogModelRow::setState(State state, bool canDownload)
{
    m_state = state;
    m_installed->setVisible(state == State::installed);
    m_download->setVisible(state == State::download);
    m_download->setEnabled(canDownload);
    m_busy->setVisible(state == State::downloading);
    // The note's text outlives a state change, so one set before the download starts appears as
    // soon as the state becomes downloading.
    m_note->setVisible(state == State::downloading && !m_note->text().isEmpty());
}

void CatalogModelRow::setProgress(double fraction)
{
    // NaN would pass through std::clamp unchanged and has no meaningful rounding, so any
    // non-finite fraction counts as 0; 1.3 becomes 1.0.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const int value = int(std::lround(clamped * barSteps));
    // Fractions that round to the same step cost no update: 0.4561 and 0.4564 both give 456 of
    // 1000.
    if (m_bar->value() != value)
        m_bar->setValue(value);
}

void CatalogModelRow::setRetryNote(const std::optional<QString> &note)
{
    m_note->setText(note.value_or(QString()));
    // Only beside a running download, like the bar.
    m_note->setVisible(note.has_value() && m_state == State::downloading);
}

} // namespace lark

/*
 * Lays out one model as two lines of text with two icon buttons. The setters store a changed model
 * or size and hand over to refresh(), which rewrites the texts from m_model and m_size. A click
 * does no file work here: it emits a signal with the row's current model, and the owner acts on
 * it.
 */
#include "settings/InstalledModelRow.h"

#include "settings/SettingsForm.h"
#include "util/ByteSize.h"
#include "widgets/IconButton.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

InstalledModelRow::InstalledModelRow(const ASRModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new InkLabel;
    m_name->setElideMiddle(true);
    m_name->setObjectName(QStringLiteral("modelName"));
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("modelDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(larkMeta());
    // An ignored width hint keeps a long detail line from widening the row; it is cut off instead.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SettingsForm::tint(m_detail, Tone::secondary);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    m_reveal = iconButton(QStringLiteral("folder"), QStringLiteral("在文件管理器中显示"));
    m_reveal->setObjectName(QStringLiteral("revealModel"));
    m_trash = iconButton(QStringLiteral("trash"), QStringLiteral("删除"));
    m_trash->setObjectName(QStringLiteral("deleteModel"));
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);
    row->addWidget(m_trash, 0, Qt::AlignVCenter);

    // Both lambdas read m_model at click time, so the buttons stay right after setModel without
    // reconnecting.
    connect(m_reveal, &QToolButton::clicked, this, [this] { emit revealRequested(m_model); });
    connect(m_trash, &QToolButton::clicked, this, [this] { emit removeRequested(m_model); });
    refresh();
}

void InstalledModelRow::setModel(const ASRModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    refresh();
}

void InstalledModelRow::setSize(std::optional<qint64> bytes)
{
    // An unknown size differs from zero bytes, so going from none to 0 still refreshes and adds "·
    // size" to the line.
    if (bytes == m_size)
        return;
    m_size = bytes;
    refresh();
}

void InstalledModelRow::setRemovable(bool removable)
{
    m_trash->setEnabled(removable);
}

QString InstalledModelRow::detailText() const
{
    return m_detail->text();
}

QString InstalledModelRow::detail(const ASRModel &model, std::optional<qint64> bytes)
{
    QString text = asrModelKind::displayName(model.kind);
    if (bytes)
        text += QStringLiteral(" · ") + byteSize::text(*bytes);
    return text;
}

void InstalledModelRow::refresh()
{
    m_name->setText(m_model.name);
    setPlainToolTip(m_name, m_model.directory);
    m_detail->setText(detail(m_model, m_size));
    // The model's name tells a screen reader which row a button belongs to, as the icons are alike
    // in all rows.
    m_reveal->setAccessibleName(QStringLiteral("在文件管理器中显示 ") + m_model.name);
    m_trash->setAccessibleName(QStringLiteral("删除 ") + m_model.name);
}

} // namespace lark

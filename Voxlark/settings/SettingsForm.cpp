#include "settings/SettingsForm.h"

#include "widgets/Theme.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace lark {

SettingsForm::SettingsForm(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(20, 16, 20, 20);
    m_sections->setSpacing(6);
    m_sections->addStretch(1);
    setWidget(content);
}

QFormLayout *SettingsForm::addSection(const QString &title)
{
    auto *heading = new QLabel(title);
    heading->setFont(larkHeading());
    heading->setContentsMargins(2, 10, 0, 2);
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto *rows = new QFormLayout(frame);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setContentsMargins(12, 10, 12, 10);
    // Before the closing stretch, so sections stay packed at the top.
    const int at = m_sections->count() - 1;
    m_sections->insertWidget(at, heading);
    m_sections->insertWidget(at + 1, frame);
    return rows;
}

QLabel *SettingsForm::caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(larkMeta());
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::color(Tone::secondary));
    label->setPalette(palette);
    return label;
}

} // namespace lark

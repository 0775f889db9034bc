#include "widgets/SegmentedPicker.h"

#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace lark {

namespace {

QList<SegmentedPicker::Option> titlesOnly(const QStringList &titles)
{
    QList<SegmentedPicker::Option> options;
    for (const QString &title : titles)
        options.append({title, {}});
    return options;
}

} // namespace

SegmentedPicker::SegmentedPicker(const QList<Option> &options, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *b = new QToolButton(this);
        b->setCheckable(true);
        b->setText(options.at(i).title);
        b->setObjectName(QStringLiteral("segment:%1").arg(i));
        if (!options.at(i).symbol.isEmpty()) {
            b->setIcon(Icons::icon(options.at(i).symbol));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // Segments share whatever width the picker is given beyond its own.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(b);
        m_group->addButton(b, int(i));
    }
    if (!options.isEmpty())
        m_group->button(0)->setChecked(true);
    // idClicked comes from the user's click only, never from setChecked().
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
    restyle();
}

SegmentedPicker::SegmentedPicker(const QStringList &titles, QWidget *parent)
    : SegmentedPicker(titlesOnly(titles), parent)
{}

void SegmentedPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The application's palette reaches this widget's own only with the
    // palette change that follows the application's.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        restyle();
}

void SegmentedPicker::restyle()
{
    // The chosen segment carries the accent, so it reads as chosen on light
    // and dark windows alike.
    const QColor accent = ScorePalette::accent.in(palette());
    QColor tint = accent;
    tint.setAlphaF(0.22f);
    QColor edge = Theme::color(Tone::tertiary, palette());
    const QString sheet =
        QStringLiteral("QToolButton { border: 1px solid %1; padding: 3px 10px; background: transparent; }"
                       "QToolButton:checked { background: %2; border-color: %3; font-weight: 600; }")
            .arg(edge.name(QColor::HexArgb), tint.name(QColor::HexArgb), accent.name());
    // A new style sheet repolishes, which may change the palette again.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

int SegmentedPicker::current() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrent(int index)
{
    QAbstractButton *b = m_group->button(index);
    if (!b || b->isChecked())
        return;
    const QSignalBlocker block(m_group);
    b->setChecked(true);
}

QAbstractButton *SegmentedPicker::button(int index) const
{
    return m_group->button(index);
}

int SegmentedPicker::count() const
{
    return int(m_group->buttons().size());
}

} // namespace lark

/*
 * Stacks titled, framed sections in a scroll area and makes the small caption and warning labels
 * that go with them. addSection adds a heading and a frame and hands the frame's form layout to
 * the caller to fill. Label colours come from a small event filter that works them out again when
 * the application palette changes.
 */
#include "settings/SettingsForm.h"

#include "widgets/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <optional>

namespace lark {

SettingsForm::SettingsForm(QWidget *parent) : QScrollArea(parent)
{
    // The content takes the width of the viewport, which is what lets word-wrapped captions break
    // to fit.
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
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setFont(larkHeading());
    heading->setContentsMargins(2, 10, 0, 2);
    return addSection(heading);
}

QFormLayout *SettingsForm::addSection(QWidget *heading)
{
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto *rows = new QFormLayout(frame);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setContentsMargins(12, 10, 12, 10);
    // Before the closing stretch, so sections stay packed at the top.
    const int at = m_sections->count() - 1;
    // In an empty form the stretch is the only item, so at is 0 and the heading and frame take
    // places 0 and 1. The next section starts at 2, with the stretch still last.
    m_sections->insertWidget(at, heading);
    m_sections->insertWidget(at + 1, frame);
    return rows;
}

QLabel *SettingsForm::caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(larkMeta());
    label->setWordWrap(true);
    // Text with angle brackets or ampersands is shown as written instead of being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    tint(label, Tone::secondary);
    return label;
}

namespace {

// The orange of warnings, readable on the light and on the dark window.
const QColor warningLight(0xC2, 0x5E, 0x00);
const QColor warningDark(0xFF, 0xA6, 0x3D);

// Keeps one widget's text colour in line with the theme. An empty tone stands for the warning
// orange.
class Tint : public QObject {
public:
    // The widget is the parent, so the filter is deleted with it and needs no other owner.
    Tint(QWidget *widget, std::optional<Tone> tone) : QObject(widget), m_tone(tone) { apply(widget); }

    void setTone(QWidget *widget, std::optional<Tone> tone)
    {
        m_tone = tone;
        apply(widget);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange)
            apply(static_cast<QWidget *>(watched));
        // The event is only watched; returning false lets the widget handle it as well.
        return false;
    }

private:
    void apply(QWidget *widget) const
    {
        // Starts from the widget's own palette so its other roles are kept, but judges light or
        // dark from the application's. setPalette raises PaletteChange, not the event filtered
        // above, so this does not trigger itself.
        QPalette palette = widget->palette();
        const QPalette &application = QApplication::palette();
        // No tone: the warning orange.
        const QColor colour = m_tone
                                ? Theme::color(*m_tone, application)
                                : (Theme::appearanceOf(application) == Appearance::dark ? warningDark : warningLight);
        palette.setColor(QPalette::WindowText, colour);
        widget->setPalette(palette);
    }

    std::optional<Tone> m_tone;
};

void tintWith(QWidget *widget, std::optional<Tone> tone)
{
    if (auto *existing = widget->findChild<Tint *>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->setTone(widget, tone);
        return;
    }
    widget->installEventFilter(new Tint(widget, tone));
}

} // namespace

void SettingsForm::tint(QWidget *widget, Tone tone)
{
    tintWith(widget, tone);
}

QLabel *SettingsForm::warning(const QString &text, QWidget *parent)
{
    QLabel *label = caption(text, parent);
    // caption has already given the label the secondary tone; passing no tone selects the orange.
    tintWith(label, std::nullopt);
    return label;
}

} // namespace lark

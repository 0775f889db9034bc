/*
 * Asks for the first user's name and adds that user to the application state. Typing decides
 * whether the start button is enabled, and both the button and Return lead to submit, which shows
 * the failure text if adding fails. A note about existing data follows what the storage folder
 * holds and is worked out again when the view is shown. Colours are applied separately from
 * layout, so a palette change can repeat that step alone.
 */
#include "shell/WelcomeView.h"

#include "state/AppState.h"
#include "state/UserAction.h"
#include "storage/StorageMigrator.h"
#include "util/Text.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lark {

WelcomeView::WelcomeView(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("welcomeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addStretch(1);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("欢迎使用禾声"), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setFont(larkTitle());
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto *intro = new QLabel(
        QStringLiteral("先告诉我你的名字。每个人的练习记录和题库分开存放，之后可以随时添加、切换其他人。"), this);
    intro->setObjectName(QStringLiteral("welcomeIntro"));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setFixedWidth(360);
    // The font has to be set before the height is measured below, because heightForWidth depends
    // on it as well as on the text and wrapping.
    intro->setFont(larkBody());
    // A wrapped label in a centring layout gets no height for its width by
    // itself; give it the height its lines need.
    intro->setMinimumHeight(intro->heightForWidth(360));
    layout->addWidget(intro, 0, Qt::AlignHCenter);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("welcomeName"));
    m_name->setPlaceholderText(QStringLiteral("你的名字"));
    // The field has no label beside it; a screen reader needs the name too.
    m_name->setAccessibleName(QStringLiteral("你的名字"));
    m_name->setFixedWidth(260);
    m_name->setFont(larkBody());
    layout->addWidget(m_name, 0, Qt::AlignHCenter);

    m_existing = new QLabel(QStringLiteral("检测到已有的练习记录和题库，会归到这个名字下。"), this);
    m_existing->setObjectName(QStringLiteral("welcomeExistingData"));
    m_existing->setFont(larkMeta());
    // Sets the first visibility; showEvent repeats the check later.
    refreshExistingNote();
    layout->addWidget(m_existing, 0, Qt::AlignHCenter);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("welcomeError"));
    m_error->setFont(larkMeta());
    // A failure text is shown literally, so characters such as "<b>" in it are not read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    layout->addWidget(m_error, 0, Qt::AlignHCenter);

    m_start = new QPushButton(QStringLiteral("开始"), this);
    m_start->setObjectName(QStringLiteral("welcomeStart"));
    m_start->setDefault(true);
    // The field starts empty and textChanged has not fired yet, so the disabled state must be set
    // by hand.
    m_start->setEnabled(false);
    m_start->setMinimumWidth(120);
    layout->addWidget(m_start, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // The name is trimmed only for this test: three spaces leave the button disabled, while " Ann
    // " enables it.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &name) { m_start->setEnabled(!text::trimmedSpacesAndTabs(name).isEmpty()); });
    // Return submits even a blank name, so its message is shown.
    connect(m_name, &QLineEdit::returnPressed, this, &WelcomeView::submit);
    connect(m_start, &QPushButton::clicked, this, &WelcomeView::submit);
    // Comes last because restyle uses the symbol, note and error labels without checking them for
    // null.
    restyle();
}

void WelcomeView::submit()
{
    const QString name = m_name->text();
    // The text is passed on as typed, untrimmed. tryUserAction returns a message on failure and
    // nothing on success, and success changes nothing in this view.
    const std::optional<QString> failure = tryUserAction([this, &name] { m_app.addUser(name); });
    if (failure) {
        m_error->setText(*failure);
        m_error->show();
    }
}

void WelcomeView::refreshExistingNote()
{
    m_existing->setVisible(StorageMigrator::hasOwnData(m_app.configStore().storageDirectory(m_app.config())));
}

void WelcomeView::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they skip the folder check.
    QWidget::showEvent(event);
    // Worked out each time the view appears: data may have arrived in the
    // folder, or the folder may have changed, since the view was made.
    if (!event->spontaneous())
        refreshExistingNote();
}

void WelcomeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void WelcomeView::restyle()
{
    const QPalette pal = palette();
    // The accent colour and the screen's pixel ratio are baked into the pixmap, so it has to be
    // drawn again when the palette changes.
    m_symbol->setPixmap(Icons::pixmap(QStringLiteral("person.crop.circle.badge.plus"), 56, ScorePalette::accent.in(pal),
                                      devicePixelRatioF()));
    // Changes only the text colour and keeps the rest of the label's palette. Setting a child's
    // palette sends no PaletteChange to this view, so changeEvent is not entered again.
    const auto colored = [&pal](QLabel *label, const QColor &c) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    colored(m_existing, Theme::color(Tone::secondary, pal));
    colored(m_error, ScorePalette::record.in(pal));
    // The intro has no member and is found by its object name; renaming it in the constructor
    // alone would leave it uncoloured.
    if (auto *intro = findChild<QLabel *>(QStringLiteral("welcomeIntro")))
        colored(intro, Theme::color(Tone::secondary, pal));
}

} // namespace lark

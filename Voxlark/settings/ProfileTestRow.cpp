/*
 * Offers a button that tests the connection of one LLM profile and shows a running bar, then the
 * result. The test's state lives in the ProfileConnectionTest passed in; this row starts it and
 * redraws from it in sync() whenever it reports a change. That object and the AppState are held by
 * reference and must outlive the row.
 */
#include "settings/ProfileTestRow.h"

#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "state/ConnectionTest.h"
#include "state/ProfileEditing.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace lark {

ProfileTestRow::ProfileTestRow(AppState &app, ProfileConnectionTest &test, std::function<QString()> profileID,
                               QWidget *parent)
    : QWidget(parent), m_app(app), m_test(test), m_profileID(std::move(profileID))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_button = new QPushButton(QStringLiteral("测试连接"));
    m_button->setObjectName(QStringLiteral("testConnection"));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("testBusy"));
    m_busy->setRange(0, 0); // no progress to tell: a running bar
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 8);
    m_result = new QLabel;
    m_result->setObjectName(QStringLiteral("testResult"));
    m_result->setFont(larkMeta());
    // The error text comes from the service or the network.
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    layout->addWidget(m_busy, 0, Qt::AlignVCenter);
    layout->addWidget(m_result, 1, Qt::AlignVCenter);
    // Keeps the button at its size while there is no result line.
    layout->addStretch(0);

    connect(m_button, &QPushButton::clicked, this, [this] {
        // The id is asked for at the moment of the click, so the test uses the profile that is
        // current then, with its stored settings. If no profile has that id, nothing starts.
        if (const LLMProfile *p = ProfileEditing::find(m_app.config(), m_profileID()))
            m_test.start(*p);
    });
    observe(&test, this, [this] { sync(); });
    sync();
}

void ProfileTestRow::sync()
{
    // The button stays disabled while a test runs, so a second one cannot be started from here.
    m_button->setEnabled(!m_test.testing());
    m_busy->setVisible(m_test.testing());
    const std::optional<QString> &result = m_test.result();
    m_result->setVisible(result.has_value());
    // With no result the label is already hidden, and the code below would dereference an empty
    // optional.
    if (!result)
        return;
    if (m_result->text() != *result)
        m_result->setText(*result);
    // Success is judged from the result text itself, so the colour is set again for each result
    // and a success after a failure loses the failure colour.
    SettingsForm::tint(m_result, ProfileConnectionTest::isSuccess(*result) ? Tone::excellent : Tone::record);
}

} // namespace lark

/*
 * Shows a folder path shortened to fit the row, and reports the user's wish to change it through
 * signals. The row stores nothing in the configuration itself: whoever owns it handles picked()
 * and resetRequested() and calls setFolder() with the resulting path.
 */
#include "settings/PathRow.h"

#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace lark {

PathRow::PathRow(AppState &app, Presenter &presenter, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_path = new QLabel;
    m_path->setObjectName(QStringLiteral("pathText"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setMinimumWidth(60);
    // The label's text width is ignored by the layout, so a long path cannot widen the page.
    // elide() cuts the text to whatever width the label gets.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SettingsForm::tint(m_path, Tone::secondary);
    m_choose = new QPushButton(QStringLiteral("选择…"));
    m_choose->setObjectName(QStringLiteral("choosePath"));
    m_reset = new QPushButton(QStringLiteral("恢复默认"));
    m_reset->setObjectName(QStringLiteral("resetPath"));
    layout->addWidget(m_path, 1);
    layout->addWidget(m_choose);
    layout->addWidget(m_reset);

    connect(m_choose, &QPushButton::clicked, this, [this] {
        FileRequest request;
        request.mode = FileRequest::Mode::openFolder;
        request.title = QStringLiteral("选择文件夹");
        request.directory = m_folder;
        // The answer may arrive after this row has been destroyed; the guarded pointer is then
        // null and nothing is emitted. A missing or empty folder is ignored too.
        QPointer<PathRow> self(this);
        m_presenter.chooseFile(request, [self](std::optional<QString> folder) {
            if (self && folder && !folder->isEmpty())
                emit self->picked(*folder);
        });
    });
    connect(m_reset, &QPushButton::clicked, this, &PathRow::resetRequested);
}

QString PathRow::displayPath(const QString &path, const QString &home)
{
    QString root = home;
    // Makes "/home/al/" and "/home/al" equal, while the size check keeps a lone "/" from becoming
    // empty.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty() || root == QLatin1String("/"))
        return path;
    if (path == root)
        return QStringLiteral("~");
    // With root "/home/al", eight characters long, "/home/al/Music" becomes "~" plus "/Music".
    if (path.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(root.size());
    return path;
}

void PathRow::setFolder(const QString &path, bool isDefault)
{
    m_shown = displayPath(path, QDir::homePath());
    // The full path is kept beside the shortened one because the folder dialog starts from it.
    m_folder = path;
    setPlainToolTip(m_path, path);
    m_reset->setVisible(!isDefault);
    elide();
}

void PathRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elide();
}

// Cuts from m_shown and not from the label's current text, so widening the row brings back the
// characters that were dropped.
void PathRow::elide()
{
    m_path->setText(m_path->fontMetrics().elidedText(m_shown, Qt::ElideMiddle, qMax(0, m_path->width())));
}

} // namespace lark

#include "widgets/WindowPresenter.h"

#include "widgets/BreakAnywhere.h"
#include "widgets/MarkdownView.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include <memory>

namespace lark {

namespace {

// Qt's message box lays a plain-text message out on one line and clips it
// at its edge, so a long name in a question ("删除整个题库「…」？") lost its
// end. The box's own labels give way to labels that wrap at a width of
// their own; the box sizes itself around them.
constexpr int questionWidest = 440;

void wrapInPlace(QMessageBox *box, const char *qtName, const QString &name, const QString &text, bool bold)
{
    auto *original = box->findChild<QLabel *>(QString::fromLatin1(qtName));
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!original || !grid || text.isEmpty())
        return;
    const int index = grid->indexOf(original);
    if (index < 0)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    auto *label = new QLabel(box);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    QFont font = original->font();
    font.setBold(bold);
    label->setFont(font);
    // A name with a long Latin run, a path or an address wraps anywhere
    // rather than running past the box's edge.
    label->setText(breakAnywhere(text));
    // As wide as the text up to the widest a question gets, never so narrow
    // that a sentence breaks after every few characters.
    const int advance = QFontMetrics(font).horizontalAdvance(text) + 2;
    label->setFixedWidth(std::clamp(advance, 320, questionWidest));
    label->setAlignment(original->alignment());
    // The box keeps using its own label (its text stays the box's text):
    // it stays, out of the layout and out of sight.
    grid->removeWidget(original);
    original->hide();
    grid->addWidget(label, row, column, rows, columns);
}

} // namespace

void WindowPresenter::ask(const PresenterQuestion &question, std::function<void(int)> answer)
{
    auto *box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(QStringLiteral("禾声"));
    // Messages carry outside text (file names, server replies): never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(question.message);
    box->setInformativeText(question.informativeText);
    // The box's text format reaches only its first label; its informative
    // one, though hidden below, would still read an error holding a path or
    // a server's reply as markup.
    if (auto *info = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        info->setTextFormat(Qt::PlainText);
        info->setOpenExternalLinks(false);
    }
    // The message in bold over its explanation, both wrapping.
    wrapInPlace(box, "qt_msgbox_label", QStringLiteral("questionMessage"), question.message, true);
    wrapInPlace(box, "qt_msgbox_informativelabel", QStringLiteral("questionInformative"), question.informativeText,
                false);
    if (question.notes) {
        auto *notes = new MarkdownView(*question.notes, 13, box);
        auto *scroll = new QScrollArea(box);
        scroll->setWidget(notes);
        scroll->setWidgetResizable(true);
        scroll->setFixedSize(420, 200);
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
            grid->addWidget(scroll, grid->rowCount(), 0, 1, grid->columnCount());
    }
    QList<QAbstractButton *> buttons;
    const QList<PresenterButton> asked =
        question.buttons.isEmpty()
            ? QList<PresenterButton>{PresenterButton{QStringLiteral("好"), PresenterButton::Role::normal, true}}
            : question.buttons;
    for (const PresenterButton &b : asked) {
        const auto role = b.role == PresenterButton::Role::cancel      ? QMessageBox::RejectRole
                        : b.role == PresenterButton::Role::destructive ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::AcceptRole;
        QPushButton *button = box->addButton(b.text, role);
        if (b.isDefault)
            box->setDefaultButton(button);
        if (b.role == PresenterButton::Role::cancel)
            box->setEscapeButton(button);
        buttons.append(button);
    }
    // finished() may come from Escape or the window's close button: then no
    // button was clicked and the answer is -1. Exactly one answer is given.
    auto shared = std::make_shared<std::function<void(int)>>(std::move(answer));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, shared] {
        const int index = static_cast<int>(buttons.indexOf(box->clickedButton()));
        if (*shared) {
            auto call = std::move(*shared);
            *shared = nullptr;
            call(index);
        }
    });
    if (question.activate && m_window) {
        // An offer found while its window was closed brings the window back.
        if (!m_window->isVisible())
            m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    box->open();
}

void WindowPresenter::chooseFile(const FileRequest &request, std::function<void(std::optional<QString>)> answer)
{
    openDialog(request, [answer = std::move(answer)](const QStringList &chosen) {
        answer(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first()));
    });
}

void WindowPresenter::chooseFiles(const FileRequest &request, std::function<void(QStringList)> answer)
{
    FileRequest several = request;
    several.mode = FileRequest::Mode::openFiles;
    openDialog(several, std::move(answer));
}

void WindowPresenter::openDialog(const FileRequest &request, std::function<void(QStringList)> answer)
{
    auto *dialog = new QFileDialog(m_window, request.title, FileRequest::startFolder(request.directory));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    switch (request.mode) {
    case FileRequest::Mode::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileRequest::Mode::openFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileRequest::Mode::openFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileRequest::Mode::saveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(request.suggestedName);
        break;
    }
    auto shared = std::make_shared<std::function<void(QStringList)>>(std::move(answer));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
        if (!*shared)
            return;
        auto call = std::move(*shared);
        *shared = nullptr;
        call(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

} // namespace lark

#pragma once
// One installed speech model on the models page: its name, its kind and the
// size of its folder once known, a button that shows the folder in the file
// manager and one that asks to delete it.
#include "audio/ASRModel.h"

#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace lark {

class InkLabel;

class InstalledModelRow : public QWidget {
    Q_OBJECT
public:
    explicit InstalledModelRow(const ASRModel &model, QWidget *parent = nullptr);

    const ASRModel &model() const { return m_model; }
    void setModel(const ASRModel &model);
    // The size of the folder; none until it is known.
    void setSize(std::optional<qint64> bytes);
    void setRemovable(bool removable);

    QString detailText() const;
    QToolButton *revealButton() const { return m_reveal; }
    QToolButton *trashButton() const { return m_trash; }

    // "kind" or "kind · size".
    static QString detail(const ASRModel &model, std::optional<qint64> bytes);

signals:
    void revealRequested(const ASRModel &model);
    void removeRequested(const ASRModel &model);

private:
    void refresh();

    ASRModel m_model;
    std::optional<qint64> m_size;
    InkLabel *m_name;
    QLabel *m_detail;
    QToolButton *m_reveal;
    QToolButton *m_trash;
};

} // namespace lark

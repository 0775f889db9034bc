#pragma once
// One download of the setup's progress step: its title, then by state the
// size (waiting or running), a green check (done) or a red cross (failed);
// a progress bar while waiting or running; the retry note; the failure text.
#include "update/SetupRunner.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace lark {

class InkLabel;

class SetupItemRow : public QWidget {
    Q_OBJECT
public:
    explicit SetupItemRow(const SetupRunner::Item &item, QWidget *parent = nullptr);

    // Updates only what changed.
    void show(const SetupRunner::Item &item);
    const SetupRunner::Item &item() const { return m_item; }

    // Bar steps: the fraction times this.
    static constexpr int barSteps = 1000;

protected:
    void changeEvent(QEvent *event) override;

private:
    void fill(const SetupRunner::Item &item, bool first);
    void applyMark();

    SetupRunner::Item m_item;
    QLabel *m_title;
    InkLabel *m_detail;
    QLabel *m_mark;
    QProgressBar *m_bar;
    InkLabel *m_note;
    InkLabel *m_message;
};

} // namespace lark

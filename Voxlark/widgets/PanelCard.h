#pragma once
// The card of the app's panels: the report panels, the notes, the text columns
// of the results, the blocks of a history detail and the columns of a record
// comparison: 12 px of padding around content that starts at the top-leading
// corner and takes the full width, on a rounded rectangle (radius 10) of the
// secondary colour at 8 % opacity. Unboxed, it is a plain stack without
// padding or background, for hosts that draw their own card.
#include <QWidget>

class QVBoxLayout;

namespace lark {

class PanelCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 12;
    static constexpr double radius = 10;
    static constexpr double fillOpacity = 0.08;

    // `spacing`: the room between the stacked regions.
    explicit PanelCard(int spacing, bool boxed = true, QWidget *parent = nullptr);

    QVBoxLayout *stack() const { return m_stack; }
    bool isBoxed() const { return m_boxed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_stack;
    bool m_boxed;
};

// A plain vertical stack inside a panel (a section, a list, a block), named
// so tests and screen readers find it.
QWidget *panelGroup(QWidget *parent, const QString &name, int spacing, QVBoxLayout **layout);

} // namespace lark

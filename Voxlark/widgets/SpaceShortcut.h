#pragma once
// The space bar on a play button, while enabled. The pages decide which one
// play button holds it, so that at most one answers at a time.
#include <QObject>

class QAbstractButton;

namespace lark {

class ButtonShortcut;

class SpaceShortcut : public QObject {
    Q_OBJECT
public:
    SpaceShortcut(QAbstractButton *button, bool enabled);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

private:
    ButtonShortcut *m_shortcut;
    bool m_enabled = false;
};

} // namespace lark

#pragma once
// A keyboard shortcut that clicks one button, in the button's window. Qt
// matches it only while the button is visible and enabled, so a hidden or
// disabled button never fires from its key; holding the key down clicks
// once.
#include "config/KeyShortcut.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QShortcut;

namespace lark {

class ButtonShortcut : public QObject {
    Q_OBJECT
public:
    // Lives as long as the button (it is the button's child).
    explicit ButtonShortcut(QAbstractButton *button);

    // Absent (or a key Qt cannot express): the button has no shortcut.
    void setShortcut(const std::optional<KeyShortcut> &shortcut);
    const std::optional<KeyShortcut> &shortcut() const { return m_shortcut; }
    // The sequences currently matched (empty when none).
    QList<QKeySequence> keys() const;

private:
    void activate();

    QPointer<QAbstractButton> m_button;
    QShortcut *m_qshortcut;
    std::optional<KeyShortcut> m_shortcut;
};

} // namespace lark

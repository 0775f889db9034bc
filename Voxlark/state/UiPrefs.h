#pragma once
// Interface state kept across launches in QSettings: the bank collection the
// bank picker shows opened, the settings tab, the read-aloud list filter.
// Writers announce the key that changed, so an open window follows a value
// another view stored (the user switcher opening the users tab).
#include "state/Observable.h"

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace lark {

class UiPrefs : public Observable {
    Q_OBJECT

public:
    enum class Field { BankPickerOpenID, SettingsTab, ReadAloudHideRead };

    static inline const QString bankPickerOpenIDKey = QStringLiteral("bankPicker.openID");
    static inline const QString settingsTabKey = QStringLiteral("settings.tab");
    static inline const QString readAloudHideReadKey = QStringLiteral("readAloud.hideRead");

    // Over the INI file at `path`, or over the application's own QSettings
    // (organisation and application names) when the path is empty.
    explicit UiPrefs(const QString &path = QString(), QObject *parent = nullptr);
    ~UiPrefs() override;

    // Every setter writes the value even when it is unchanged, and announces
    // the field only when it changed.
    std::optional<QString> bankPickerOpenID() const;
    void setBankPickerOpenID(const std::optional<QString> &id); // none removes the key

    QString settingsTab() const; // "general" when absent
    void setSettingsTab(const QString &tag);

    bool readAloudHideRead() const; // false when absent
    void setReadAloudHideRead(bool hide);

    // Writes pending changes to disk now (QSettings also does it by itself).
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace lark

/*
 * Reads and writes three interface preferences directly through one QSettings object, without a
 * cached copy. Setters compare with the getter's result before storing, since afterwards the old
 * value is gone, and announce last, so a listener reading back gets the new value.
 */
#include "state/UiPrefs.h"

#include <QSettings>

namespace lark {

UiPrefs::UiPrefs(const QString &path, QObject *parent)
    : Observable(parent), m_settings(path.isEmpty() ? std::make_unique<QSettings>()
                                                    : std::make_unique<QSettings>(path, QSettings::IniFormat))
{}

// Defined here because deleting through unique_ptr needs the complete QSettings type, which the
// header only forward-declares.
UiPrefs::~UiPrefs() = default;

std::optional<QString> UiPrefs::bankPickerOpenID() const
{
    const QVariant v = m_settings->value(bankPickerOpenIDKey);
    // A value of another type counts as none: an unquoted INI entry with commas, for instance,
    // reads back as a string list.
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

void UiPrefs::setBankPickerOpenID(const std::optional<QString> &id)
{
    assertMainThread();
    const bool differs = bankPickerOpenID() != id;
    if (id)
        m_settings->setValue(bankPickerOpenIDKey, *id);
    else
        m_settings->remove(bankPickerOpenIDKey);
    if (differs)
        announce(Field::BankPickerOpenID);
}

QString UiPrefs::settingsTab() const
{
    return m_settings->value(settingsTabKey, QStringLiteral("general")).toString();
}

void UiPrefs::setSettingsTab(const QString &tag)
{
    assertMainThread();
    // An absent key compares as "general", so storing "general" first writes the key without
    // announcing.
    const bool differs = settingsTab() != tag;
    m_settings->setValue(settingsTabKey, tag);
    if (differs)
        announce(Field::SettingsTab);
}

bool UiPrefs::readAloudHideRead() const
{
    return m_settings->value(readAloudHideReadKey, false).toBool();
}

void UiPrefs::setReadAloudHideRead(bool hide)
{
    assertMainThread();
    const bool differs = readAloudHideRead() != hide;
    m_settings->setValue(readAloudHideReadKey, hide);
    if (differs)
        announce(Field::ReadAloudHideRead);
}

void UiPrefs::sync()
{
    m_settings->sync();
}

} // namespace lark

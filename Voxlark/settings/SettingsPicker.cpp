/*
 * Fills a combo box from pairs of label and value, and finds rows by stored value instead of
 * position. An invalid QVariant marks the automatic row, which profileRows puts first; profileAt
 * and showProfile translate between it and an empty optional.
 */
#include "settings/SettingsPicker.h"

#include <QSignalBlocker>

namespace lark {

SettingsPicker::SettingsPicker(const QString &name, QWidget *parent) : QComboBox(parent)
{
    setObjectName(name);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void SettingsPicker::setRows(const QList<Row> &rows)
{
    bool same = count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = itemText(i) == rows[i].first && itemData(i) == rows[i].second;
    if (same)
        return;
    // Clearing loses the shown row, so after a change of rows the caller must call showValue or
    // showProfile again.
    const QSignalBlocker blocker(this);
    clear();
    for (const auto &[label, value] : rows)
        addItem(label, value);
}

void SettingsPicker::showValue(const QVariant &value, int fallback)
{
    // An invalid value is not searched for and goes straight to the fallback; showProfile passes 0
    // to reach the automatic row that way.
    int index = value.isValid() ? findData(value) : -1;
    if (index < 0)
        index = fallback;
    if (currentIndex() == index)
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
}

QList<SettingsPicker::Row> SettingsPicker::profileRows(const QList<LLMProfile> &profiles, bool withModel)
{
    QList<Row> rows{{QStringLiteral("自动（第一个档案）"), QVariant()}};
    for (const LLMProfile &profile : profiles) {
        QString label = profile.name;
        if (withModel)
            label += QStringLiteral("（") + profile.model + QStringLiteral("）");
        rows.append({label, profile.id});
    }
    return rows;
}

std::optional<QString> SettingsPicker::profileAt(int index) const
{
    const QVariant data = itemData(index);
    if (!data.isValid())
        return std::nullopt;
    return data.toString();
}

void SettingsPicker::showProfile(const std::optional<QString> &id, int unmatched)
{
    if (!id) {
        showValue(QVariant(), 0);
        return;
    }
    showValue(*id, unmatched);
}

} // namespace lark

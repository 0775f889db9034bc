#pragma once
// A picker of a settings page whose rows follow the configuration: the rows
// are replaced only when they differ, the shown row is set without signals,
// and the page writes only from `activated`, so showing a value never stores
// it.
#include "config/LLMProfile.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace lark {

class SettingsPicker : public QComboBox {
public:
    using Row = std::pair<QString, QVariant>; // label, stored value

    explicit SettingsPicker(const QString &name, QWidget *parent = nullptr);

    // Replaces the rows when labels or values differ; keeps them otherwise.
    void setRows(const QList<Row> &rows);
    // Shows the row storing `value`, or the row `fallback` when none does
    // (-1 shows nothing).
    void showValue(const QVariant &value, int fallback);

    // The profile rows: "自动（第一个档案）" storing none, then each profile by
    // name, with its model in brackets when `withModel`.
    static QList<Row> profileRows(const QList<LLMProfile> &profiles, bool withModel);
    // The profile id a row stores; none for the automatic row.
    std::optional<QString> profileAt(int index) const;
    // Shows the stored profile id; none is the automatic row.
    void showProfile(const std::optional<QString> &id, int unmatched);
};

} // namespace lark

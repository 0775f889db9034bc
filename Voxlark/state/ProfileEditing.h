#pragma once
// What the "LLM 档案" page does to the list of LLM profiles, without widgets:
// the values of new cloud and local profiles, adding, removing and editing a
// profile by id (every change saved at once through AppState), which profile
// may be removed, the entries of the local model picker, and whether a
// profile would send its key over an unencrypted connection.
#include "config/AppConfig.h"
#include "config/LLMProfile.h"
#include "llm/LocalLLM.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace lark {

class AppState;

namespace ProfileEditing {

// A cloud profile with a fresh id, named "档案 " + (number of profiles + 1),
// everything else empty, streamed.
LLMProfile newCloudProfile(const QList<LLMProfile> &profiles);
// A local profile with a fresh id for the first installed file, or the
// default model file when none is installed; named "本地 · " + file stem.
LLMProfile newLocalProfile(const QList<LocalLLMFile> &localFiles);

// Append the new profile, save, and return its id (the new selection).
QString add(AppState &app);
QString addLocal(AppState &app, const QList<LocalLLMFile> &localFiles);
// Removes every profile with the selected id (the others keep their order),
// saves, and returns the new selection: the first remaining id, or none.
// Removing nothing (no selection) still gives the first id.
std::optional<QString> remove(AppState &app, const std::optional<QString> &selected);
// Whether the minus button acts: a selection that is not the built-in
// local profile.
bool canRemove(const std::optional<QString> &selected);

// The first profile with the id, or null.
const LLMProfile *find(const AppConfig &config, const std::optional<QString> &id);
// The id of the first profile, or none for an empty list.
std::optional<QString> firstID(const AppConfig &config);
// Changes the first profile with the id in place and saves; nothing happens
// when no profile has it (it was removed meanwhile).
void edit(AppState &app, const QString &id, const std::function<void(LLMProfile &)> &change);

// One entry of the local model picker.
struct LocalModelChoice {
    QString value; // the file name written into the profile's model
    QString label;
    friend bool operator==(const LocalModelChoice &, const LocalModelChoice &) = default;
};
// The picker's entries: first, when no installed file has the name `model`,
// an entry for `model` itself ("name（未安装）", or "未选择" for an empty
// name); then one per installed file in list order, "name（size）" with the
// size written by formatSize.
QList<LocalModelChoice> localModelChoices(const QString &model, const QList<LocalLLMFile> &localFiles,
                                          const std::function<QString(qint64)> &formatSize);

// Whether the profile would send its key unencrypted to another machine: a
// key is set and the base URL is http:// to a host other than the loopback.
bool sendsKeyInClear(const LLMProfile &profile);
// The warning shown then.
QString clearKeyWarning();

} // namespace ProfileEditing
} // namespace lark

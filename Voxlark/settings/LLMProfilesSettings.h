#pragma once
// The "LLM 档案" page: the list of LLM profiles on the left with a "+" menu
// (cloud or local profile) and a "−" button, and on the right the form of the
// selected profile (cloud or local) or a placeholder. Every edit is saved at
// once; the list and the forms are updated in place, never rebuilt.
#include "llm/LocalLLM.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QListWidget;
class QStackedWidget;
class QToolButton;

namespace lark {

class AppState;
class CloudProfileForm;
class EmptyState;
class LocalProfileForm;
class ProfileConnectionTest;

class LLMProfilesSettings : public QWidget {
    Q_OBJECT
public:
    explicit LLMProfilesSettings(AppState &app, QWidget *parent = nullptr);

    // The id of the profile being edited.
    const std::optional<QString> &selected() const { return m_selected; }
    void select(const std::optional<QString> &id);

    // The "+" menu's two entries and the "−" button.
    void add();
    void addLocal();
    void remove();

    const QList<LocalLLMFile> &localFiles() const { return m_localFiles; }
    ProfileConnectionTest &connectionTest() const { return *m_test; }

    QListWidget *list() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    QToolButton *removeButton() const { return m_remove; }
    QStackedWidget *detail() const { return m_detail; }
    EmptyState *placeholder() const { return m_placeholder; }
    CloudProfileForm *cloudForm() const { return m_cloud; }
    LocalProfileForm *localForm() const { return m_local; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readLocalFiles();
    void sync();
    void syncList();

    AppState &m_app;
    std::optional<QString> m_selected;
    QList<LocalLLMFile> m_localFiles;
    ProfileConnectionTest *m_test;
    QListWidget *m_list;
    QToolButton *m_add;
    QToolButton *m_remove;
    QStackedWidget *m_detail;
    EmptyState *m_placeholder;
    CloudProfileForm *m_cloud;
    LocalProfileForm *m_local;
};

} // namespace lark

#pragma once
// The form of a local profile on the "LLM 档案" page: name, the model picker
// over the installed GGUF files, the not-installed warning, thinking and
// streaming, the connection test and help. Edits are written at once into
// the profile of that id; the name field is not overwritten while it has
// focus.
#include "llm/LocalLLM.h"

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace lark {

class AppState;
class ProfileConnectionTest;
class ProfileTestRow;

class LocalProfileForm : public QWidget {
    Q_OBJECT
public:
    LocalProfileForm(AppState &app, ProfileConnectionTest &test, QWidget *parent = nullptr);

    void showProfile(const QString &id);
    const QString &profileID() const { return m_id; }
    // The installed files the picker offers.
    void setLocalFiles(const QList<LocalLLMFile> &files);

    QLineEdit *nameField() const { return m_name; }
    QComboBox *modelPicker() const { return m_model; }
    QLabel *notInstalledWarning() const { return m_notInstalled; }
    QCheckBox *thinkingToggle() const { return m_thinking; }
    QCheckBox *streamToggle() const { return m_stream; }
    ProfileTestRow *testRow() const { return m_testRow; }

    static QString notInstalledText();
    static QString helpText();

private:
    void sync(bool force);

    AppState &m_app;
    QString m_id;
    QList<LocalLLMFile> m_files;
    QLineEdit *m_name;
    QComboBox *m_model;
    QLabel *m_notInstalled;
    QCheckBox *m_thinking;
    QCheckBox *m_stream;
    ProfileTestRow *m_testRow;
};

} // namespace lark

#pragma once
// The form of a cloud profile on the "LLM 档案" page: presets, name, base URL,
// the masked API key, model, streaming, the connection test and help. Every
// edit is written at once into the profile of that id; fields follow the
// stored profile but are never overwritten while they have focus.
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lark {

class AppState;
struct LLMProfile;
class ProfileConnectionTest;
class ProfileTestRow;

class CloudProfileForm : public QWidget {
    Q_OBJECT
public:
    CloudProfileForm(AppState &app, ProfileConnectionTest &test, QWidget *parent = nullptr);

    // Shows the profile of this id; the fields take its values even when one
    // of them has focus, since they belonged to another profile.
    void showProfile(const QString &id);
    const QString &profileID() const { return m_id; }
    // Stores the key as typed into its profile when it differs from the
    // stored one.
    void storeKey();

    QPushButton *presets() const { return m_presets; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *baseURLField() const { return m_baseURL; }
    QLineEdit *keyField() const { return m_key; }
    QLineEdit *modelField() const { return m_model; }
    QCheckBox *streamToggle() const { return m_stream; }
    QLabel *clearKeyWarning() const { return m_clearKey; }
    ProfileTestRow *testRow() const { return m_testRow; }

    static QString helpText();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void sync(bool force);
    QLineEdit *field(const QString &name, void (*write)(LLMProfile &, const QString &));

    AppState &m_app;
    QString m_id;
    QPushButton *m_presets;
    QLineEdit *m_name;
    QLineEdit *m_baseURL;
    QLineEdit *m_key;
    QLineEdit *m_model;
    QCheckBox *m_stream;
    QLabel *m_clearKey;
    ProfileTestRow *m_testRow;
};

} // namespace lark

#pragma once
// The notes column of the diary, self-introduction and work-report modes
// below the heading row: the prompt of the style, the edit/preview toggle
// with "填入示例", and the Markdown notes, edited as plain text or previewed.
// The notes live in the session; the toggle is this page's own.
#include "config/SpeakMode.h"
#include "sessions/DiarySession.h"

#include <QWidget>
#include <optional>

class QPushButton;
class QScrollArea;

namespace lark {

class HintedTextEdit;

class AppState;
class InkLabel;
class MarkdownView;
class SegmentedPicker;

class DiaryNotesEditor : public QWidget {
    Q_OBJECT
public:
    DiaryNotesEditor(AppState &app, DiarySession &session, bool preview, QWidget *parent = nullptr);

    // The prompt above the editor, with the Markdown note.
    static QString prompt(std::optional<SpeakStyle> style, int targetSeconds);
    // The sample notes of a style, or of the diary.
    static QString example(std::optional<SpeakStyle> style);
    static QString placeholder(std::optional<SpeakStyle> style);

    void setPreview(bool preview);

signals:
    void previewChanged(bool preview);

private:
    void onSession(DiarySession::Field field);
    void refreshTexts();
    void showWork();

    AppState &m_app;
    DiarySession &m_session;
    bool m_preview;
    InkLabel *m_prompt;
    SegmentedPicker *m_toggle;
    QPushButton *m_fill;
    HintedTextEdit *m_editor;
    QScrollArea *m_previewArea;
    MarkdownView *m_markdown;
};

} // namespace lark

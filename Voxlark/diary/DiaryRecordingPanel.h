#pragma once
// The page while a take is recorded: the notes or the topic in view beside
// (or, for a topic, above) the live transcript, which keeps its newest line
// in view as it grows. Shows the session; calls nothing.
#include <QWidget>

class QBoxLayout;
class QScrollArea;

namespace lark {

class AppState;
class DiarySession;
class HighlightedTranscript;
class InkLabel;

class DiaryRecordingPanel : public QWidget {
    Q_OBJECT
public:
    DiaryRecordingPanel(AppState &app, DiarySession &session, QWidget *parent = nullptr);

    // 280 px plus 6 for each point of font size above 18.
    static int notesWidth(double fontSize);
    static QString placeholderText() { return QStringLiteral("（开始说话，这里会实时显示识别结果）"); }

private:
    void buildNotes(QBoxLayout *arrangement, double size);
    void buildLivePanel(QBoxLayout *arrangement, double size);
    void showLiveText();

    DiarySession &m_session;
    QScrollArea *m_scroll;
    HighlightedTranscript *m_transcript;
    InkLabel *m_placeholder;
    bool m_atBottom = true;
};

} // namespace lark

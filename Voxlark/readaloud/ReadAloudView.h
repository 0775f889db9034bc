#pragma once
// The page of the read-aloud module ("每日朗诵"): the passage chooser while
// the session chooses, the reader from the moment a passage is chosen, and
// the session's message under either. The page holds only view state (the
// chooser's source and filter, the sample player); everything else is the
// session's, which outlives the page.
//
// Its header carries what a toolbar would: the way back to the chooser with
// the passage's title, the alignment picker and the pinyin switch.
#include "sessions/ReadAloudSession.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;

namespace lark {

class AppState;
class AudioPlayback;
class ConfettiLayer;
class InkLabel;
class PracticePageFrame;
class ReadAloudChooser;
class ReadAloudReader;
class ReadAloudSession;
class SegmentedPicker;

class ReadAloudView : public QWidget {
    Q_OBJECT
public:
    ReadAloudView(AppState &app, std::shared_ptr<ReadAloudSession> session, QWidget *parent = nullptr);
    ~ReadAloudView() override;

    // The window's title for this page: "每日朗诵" while choosing, with " - "
    // and the passage's title during a take, empty when the header's back
    // item carries the title (a passage ready or done).
    QString navigationTitle() const;

    ReadAloudChooser *chooser() const { return m_chooser; }
    ReadAloudReader *reader() const { return m_reader; }
    AudioPlayback &sample() { return *m_sample; }
    InkLabel *messageLine() const;
    QWidget *backItem() const;
    SegmentedPicker *alignPicker() const { return m_align; }
    QCheckBox *pinyinSwitch() const { return m_pinyin; }
    ConfettiLayer *confetti() const { return m_confetti; }

signals:
    void navigationTitleChanged(const QString &title);

private:
    void onSession(ReadAloudSession::Field field);
    void updateRegion();
    void updateHeader();
    void updateMessage();

    AppState &m_app;
    std::shared_ptr<ReadAloudSession> m_session;
    std::unique_ptr<AudioPlayback> m_sample;
    QString m_title;
    PracticePageFrame *m_frame;
    SegmentedPicker *m_align;
    QWidget *m_pinyinItem;
    QCheckBox *m_pinyin;
    ReadAloudChooser *m_chooser;
    ReadAloudReader *m_reader;
    ConfettiLayer *m_confetti;
};

} // namespace lark

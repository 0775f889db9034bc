#pragma once
// The guided mode's guide area: the guide with its regenerate bar, the
// progress of a first generation with its automatic retries, or a notice
// (introduction, or the failure with advice and "重试").
#include <QWidget>

#include <memory>

namespace lark {

class AppState;
class RetellGuideView;
class RetellSession;

class RetellGuideLoaderView : public QWidget {
    Q_OBJECT

public:
    RetellGuideLoaderView(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent = nullptr);

    enum class State { guide, loading, notice };
    State state() const { return m_state; }
    RetellGuideView *panel() const { return m_panel; }
    // Every text the area shows now, in order (for tests and accessibility).
    QStringList texts() const;

private:
    void rebuild();

    AppState &m_app;
    std::shared_ptr<RetellSession> m_session;
    State m_state = State::notice;
    RetellGuideView *m_panel = nullptr;
};

} // namespace lark

#pragma once
// The guide and the example retellings of the passage being retold: the
// guide from its cache or made by the language model (with two automatic
// retries, each failed attempt shown while the next one runs), and example
// retellings in a chosen structure, one per structure. Both belong to an
// article: moving to another article clears them, and a result that arrives
// for an article that was left is dropped.
//
// Lives on the GUI thread beside its retell session, owned through a shared
// pointer made by create(); every operation keeps it alive until it ends.
// No operation throws: failures end in guideError() or exampleError().
#include "config/NewsSource.h"
#include "config/PromptTemplate.h"
#include "evaluation/RetellGuide.h"
#include "evaluation/RetellStructure.h"
#include "state/Observable.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lark {

class AppState;

class RetellGuideLoader : public Observable, public std::enable_shared_from_this<RetellGuideLoader> {
    Q_OBJECT

public:
    // What observe() hands a subscriber.
    enum class Field {
        Guide,
        GuideLoading,
        GuideError,
        GuideRetry,
        GuideFailed,
        Examples,
        ExampleLoading,
        ExampleError,
        ExampleStructure,
    };
    Q_ENUM(Field)

    // Whether a guide is wanted without being asked for: when a load ends
    // for an article that was left meanwhile, the new article's guide is
    // loaded only then.
    using Wanted = std::function<bool()>;

    // Deleted with deleteLater() when the last owner lets it go.
    static std::shared_ptr<RetellGuideLoader> create(AppState &app, Wanted wanted);
    ~RetellGuideLoader() override;

    const std::optional<RetellGuide> &guide() const { return m_guide; }
    bool guideLoading() const { return m_guideLoading; }
    const std::optional<QString> &guideError() const { return m_guideError; }
    // The automatic retry under way (1 or 2), 0 for the first attempt.
    int guideRetry() const { return m_guideRetry; }
    bool guideFailed() const { return m_guideFailed; }
    const QList<RetellGuide::Example> &examples() const { return m_examples; }
    bool exampleLoading() const { return m_exampleLoading; }
    const std::optional<QString> &exampleError() const { return m_exampleError; }
    RetellStructure exampleStructure() const { return m_exampleStructure; }

    // The passage retold from now on, or none. The guide and the examples
    // stay when it is the same article, and are cleared otherwise.
    void setPassage(const std::optional<NewsSource> &source);
    void setExampleStructure(RetellStructure structure);

    // The guide of the passage: from the cache unless forced, else made by
    // the model with two automatic retries. One load at a time.
    QCoro::Task<void> loadGuide(bool force);
    // One example retelling in exampleStructure(); one at a time. It
    // replaces an earlier example of the same structure.
    QCoro::Task<void> generateExample();
    // The cache file of a passage's guide.
    QString guideCachePath(const QString &passage, const PromptTemplate &tmpl) const;

private:
    RetellGuideLoader(AppState &app, Wanted wanted);

    bool sameArticle(const std::optional<QString> &key) const;
    void clear();
    QCoro::Task<void> restartGuideForNewArticle();

    void setGuide(std::optional<RetellGuide> guide);
    void setGuideLoading(bool loading);
    void setGuideError(std::optional<QString> error);
    void setGuideRetry(int retry);
    void setGuideFailed(bool failed);
    void setExamples(QList<RetellGuide::Example> examples);
    void setExampleLoading(bool loading);
    void setExampleError(std::optional<QString> error);

    AppState &m_app;
    Wanted m_wanted;
    std::optional<NewsSource> m_source;
    std::optional<RetellGuide> m_guide;
    bool m_guideLoading = false;
    std::optional<QString> m_guideError;
    int m_guideRetry = 0;
    bool m_guideFailed = false;
    QList<RetellGuide::Example> m_examples;
    bool m_exampleLoading = false;
    std::optional<QString> m_exampleError;
    RetellStructure m_exampleStructure = RetellStructure::totalPartTotal;

    QNetworkAccessManager *m_network = nullptr; // child of this object
};

} // namespace lark

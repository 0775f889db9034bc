#pragma once
// One retell guide: the outline, the passage's segments with role, note and
// keywords, and the example retellings. Given the guide loader (on the practice
// page) it also offers the example generator and follows the guide loader's
// examples; without it (in the result) it shows what it was given.
#include "evaluation/RetellGuide.h"

#include <QPointer>
#include <QWidget>

#include <set>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lark {

class InkLabel;
class RetellGuideLoader;

class RetellGuideView : public QWidget {
    Q_OBJECT

public:
    RetellGuideView(RetellGuide guide, double fontSize, RetellGuideLoader *guideLoader,
                    QList<RetellGuide::Example> examples, QWidget *parent = nullptr);

    void setGuide(const RetellGuide &guide);
    void setExamples(const QList<RetellGuide::Example> &examples);
    // The guide's examples followed by the generated ones.
    QList<RetellGuide::Example> combinedExamples() const;
    const std::set<int> &collapsed() const { return m_collapsed; }
    // Folds or unfolds the example card at `position`.
    void toggle(int position);

    QPushButton *generateButton() const { return m_generate; }
    QComboBox *structurePicker() const { return m_structure; }

private:
    void buildGenerator(QVBoxLayout *section);
    void rebuildSegments();
    void rebuildExamples();
    void refreshGenerator();

    RetellGuide m_guide;
    double m_fontSize;
    QPointer<RetellGuideLoader> m_guideLoader;
    QList<RetellGuide::Example> m_examples;
    std::set<int> m_collapsed;

    QVBoxLayout *m_layout;
    QWidget *m_outline = nullptr;
    QWidget *m_segments = nullptr;
    QWidget *m_exampleSection = nullptr;
    QWidget *m_cards = nullptr;
    QComboBox *m_structure = nullptr;
    QPushButton *m_generate = nullptr;
    QWidget *m_spinner = nullptr;
    InkLabel *m_hint = nullptr;
    InkLabel *m_error = nullptr;
};

} // namespace lark

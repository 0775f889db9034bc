#pragma once
// A passage as styled text in the reading font: the live colouring of a take,
// or the masked passage of a recitation. Built through QTextCursor, never as
// markup; as tall as its text at the width it is given, so the page's scroll
// area scrolls it; selectable and copyable when asked.
#include "widgets/FlowingTextEdit.h"
#include "widgets/StyledRuns.h"

namespace lark {

class PassageView : public FlowingTextEdit {
    Q_OBJECT
public:
    explicit PassageView(QWidget *parent = nullptr);

    void setRuns(const StyledRuns &runs);
    // The runs and the look at once: the text is filled and laid out once,
    // not once per setting (a long passage makes each fill count).
    void setPassage(const StyledRuns &runs, double fontSize, double lineSpacing, bool centered);
    const StyledRuns &runs() const { return m_runs; }
    void setFontSize(double pixels);
    void setLineSpacing(double pixels);
    double lineSpacing() const { return m_lineSpacing; }
    void setCentered(bool centered);
    bool isCentered() const { return m_centered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void fill(QTextDocument &document) override;

private:
    void rebuild();

    StyledRuns m_runs;
    double m_fontSize = 26;
    double m_lineSpacing = 14;
    bool m_centered = false;
};

} // namespace lark

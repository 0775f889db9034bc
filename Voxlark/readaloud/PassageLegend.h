#pragma once
// The legends under a read-aloud passage: the colours of the score bands and
// the struck-through missed characters, or, while reciting, what the masked
// passage shows.
#include <QWidget>

namespace lark {

class PassageLegend : public QWidget {
    Q_OBJECT
public:
    enum class Kind { colours, recite };
    explicit PassageLegend(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The texts of the legend, left to right.
    QStringList texts() const;

private:
    Kind m_kind;
};

} // namespace lark

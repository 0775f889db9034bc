#pragma once
// The one-line key of the habit-word marks: "填充词", "犹豫词" and "笼统词",
// each in its colour and underline, always all three.
#include <QWidget>

namespace lark {

class HighlightLegend : public QWidget {
    Q_OBJECT
public:
    explicit HighlightLegend(QWidget *parent = nullptr);
};

} // namespace lark

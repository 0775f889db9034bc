#pragma once
// The empty-content view of a list: a large faint symbol, a title and a
// description, centred.
#include <QWidget>

namespace lark {

class ToneLabel;

class EmptyContent : public QWidget {
    Q_OBJECT
public:
    EmptyContent(const QString &symbol, const QString &title, const QString &description, QWidget *parent = nullptr);

    QString title() const;
    QString description() const;

private:
    ToneLabel *m_title;
    ToneLabel *m_description;
};

} // namespace lark

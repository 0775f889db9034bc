#pragma once
// The one base of every error this system raises. It derives from QException so
// that an error thrown inside QtConcurrent::run reaches the awaiting coroutine
// with its real type; every subclass keeps raise()/clone() right through
// LARK_ERROR_BOILERPLATE.
#include <QByteArray>
#include <QException>
#include <QString>

namespace lark {

class LarkError : public QException {
public:
    explicit LarkError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    // The exact Chinese text the user sees after a page's prefix.
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    LarkError *clone() const override { return new LarkError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A JSON document (or one of its values) that does not have the shape a record
// needs. The enclosing store decides whether that is fatal or a skipped entry.
class DecodeError : public LarkError {
public:
    using LarkError::LarkError;
    void raise() const override { throw *this; }
    DecodeError *clone() const override { return new DecodeError(*this); }
};

// A file that could not be read or written.
class FileError : public LarkError {
public:
    using LarkError::LarkError;
    void raise() const override { throw *this; }
    FileError *clone() const override { return new FileError(*this); }
};

} // namespace lark

// For subclasses: keeps the dynamic type across QFuture by overriding raise()
// and clone() with the subclass's own type.
#define LARK_ERROR_BOILERPLATE(Type)                                                                                   \
    void raise() const override                                                                                        \
    {                                                                                                                  \
        throw *this;                                                                                                   \
    }                                                                                                                  \
    Type *clone() const override                                                                                       \
    {                                                                                                                  \
        return new Type(*this);                                                                                        \
    }

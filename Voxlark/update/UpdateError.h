/*
 * An error value made through named factories, as its constructor is private, so kind, message and
 * details are set together and stay consistent.
 */
#pragma once
// Why an update could not be downloaded or installed.
#include "util/LarkError.h"

#include <QString>
#include <utility>

namespace lark {

class UpdateError : public LarkError {
public:
    enum class Kind { http, notWritable, tool, checksum, noApp };

    static UpdateError http(int status);
    static UpdateError notWritable(const QString &folder);
    static UpdateError tool(const QString &path, int status);
    static UpdateError checksum();
    static UpdateError noApp();

    Kind kind() const { return m_kind; }
    // Stays 0 for the other kinds; the installer passes -1 for a tool that did not exit normally.
    int status() const { return m_status; }        // http, tool
    const QString &path() const { return m_path; } // notWritable, tool

    // The message needs no comparison: the factories derive it from these three fields, so equal
    // fields imply equal text.
    bool operator==(const UpdateError &o) const
    {
        return m_kind == o.m_kind && m_status == o.m_status && m_path == o.m_path;
    }
    LARK_ERROR_BOILERPLATE(UpdateError)

private:
    UpdateError(Kind kind, const QString &message, int status = 0, QString path = QString())
        : LarkError(message), m_kind(kind), m_status(status), m_path(std::move(path))
    {}

    Kind m_kind;
    int m_status;
    QString m_path;
};

} // namespace lark

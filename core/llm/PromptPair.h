#pragma once
// A rendered prompt: the system message and the user message of one chat
// request.
#include <QString>

namespace lark {

struct PromptPair {
    QString system;
    QString user;

    PromptPair() = default;
    PromptPair(QString system, QString user) : system(std::move(system)), user(std::move(user)) {}

    friend bool operator==(const PromptPair &, const PromptPair &) = default;
};

} // namespace lark

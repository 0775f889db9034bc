#pragma once
// The one way every prompt template, built in or edited by the user, is
// filled in before it is sent.
#include "config/DefaultPrompts.h"
#include "config/PromptTemplate.h"
#include "llm/PromptPair.h"

#include <QHash>
#include <QString>

namespace lark::DefaultPrompts {

// Fills every "{{key}}" of both texts whose key has a value, in one pass over
// each text: placeholders without a value stay as written, and text inserted
// from a value is never searched again (a transcript that happens to contain
// "{{metrics}}" stays literal).
PromptPair render(const PromptTemplate &tmpl, const QHash<QString, QString> &values);

} // namespace lark::DefaultPrompts

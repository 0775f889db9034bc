#pragma once
// The built-in prompt templates (filled in by evaluation/PromptRender.h).
//
// A grading template and the decoder of its reply form one format: the JSON
// keys a template asks for are the keys its decoder reads, so a key is only
// ever changed in both places.
#include "config/PromptTemplate.h"
#include "config/SpeakMode.h"

#include <QString>

namespace lark::DefaultPrompts {

// Grading: retelling of a news passage (normal and guided modes).
const PromptTemplate &retell();
// Grading: retelling in the total–parts–total structure.
const PromptTemplate &retellStructured();
// Grading: one-sentence summary ({{limit}} characters at most).
const PromptTemplate &retellBrief();
// Grading: spoken diary against the written work notes.
const PromptTemplate &diary();
// Grading: three-minute talk on a drawn topic.
const PromptTemplate &topic();
// Grading: self-introduction or work report of the given style.
PromptTemplate speak(SpeakStyle style);
// Guide: outline and segments of a passage (JSON).
const PromptTemplate &retellGuide();
// Example retelling in a chosen structure (plain text).
const PromptTemplate &retellExample();
// Written version of a spoken diary (plain text).
const PromptTemplate &polish();
// Six-dimension speech report (JSON).
const PromptTemplate &report();
// Report on a one-sentence summary (JSON).
const PromptTemplate &reportBrief();

} // namespace lark::DefaultPrompts

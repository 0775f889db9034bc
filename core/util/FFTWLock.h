#pragma once
// FFTW's planner (plan creation and destruction) is not thread-safe, while
// executing an existing plan is. Every part of the program that makes or
// destroys an FFTW plan holds this one lock while it does.
#include <mutex>

namespace lark {

std::mutex &fftwPlannerLock();

} // namespace lark

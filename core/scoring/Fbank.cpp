/*
 * Computes log mel filterbank features from audio samples. The constructor prepares what every
 * frame shares: the window, the triangular filters and the FFT plan. compute() then cuts the
 * samples into overlapping frames, conditions and transforms each one, and sums its power spectrum
 * through the filters. The plan is created and destroyed under a process-wide planner lock, while
 * running it takes no lock.
 */
#include "scoring/Fbank.h"

#include "util/FFTWLock.h"

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

namespace lark {

namespace {

// The natural-log form of the mel scale, on which 1000 Hz is about 1000 mel.
double mel(double hz)
{
    return 1127.0 * std::log(1.0 + hz / 700.0);
}

struct FftwFree {
    void operator()(void *p) const { fftwf_free(p); }
};

template <class T>
std::unique_ptr<T[], FftwFree> fftwArray(size_t n)
{
    // fftwf_malloc gives the alignment the plan was made for, so the plan
    // can run on buffers other than the ones it was planned with.
    auto *p = static_cast<T *>(fftwf_malloc(sizeof(T) * n));
    if (!p)
        throw std::bad_alloc();
    return std::unique_ptr<T[], FftwFree>(p);
}

} // namespace

Fbank::Fbank(int numBins, double sampleRate, double lowFreq, double highFreq)
    : m_numBins(numBins), m_sampleRate(sampleRate)
{
    // Written as a negation so that a NaN sample rate is refused too.
    if (numBins < 1 || !(sampleRate > 0))
        throw std::invalid_argument("Fbank needs at least one bin and a positive sample rate");
    m_window.resize(frameLength);
    for (int i = 0; i < frameLength; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (frameLength - 1));
        m_window[i] = static_cast<float>(std::pow(hann, 0.85));
    }

    // A limit of zero or less counts down from half the sample rate: at 16000 Hz, −400 means 7600
    // Hz.
    const double high = highFreq <= 0 ? sampleRate / 2 + highFreq : highFreq;
    const double melLow = mel(lowFreq);
    // The filters are evenly spaced in mel. Each spans two steps and overlaps its neighbour by
    // one, so 80 filters need 81 steps.
    const double delta = (mel(high) - melLow) / (numBins + 1);
    m_filters.resize(numBins);
    for (int k = 0; k < numBins; ++k) {
        const double left = melLow + k * delta;
        const double center = left + delta;
        const double right = center + delta;
        Filter &f = m_filters[k];
        // The Nyquist bin (fftSize / 2) is never used.
        for (int bin = 0; bin < fftSize / 2; ++bin) {
            const double m = mel(bin * sampleRate / fftSize);
            // Bins rise in frequency, so a filter's bins are contiguous, and the first one outside
            // after a match ends the search. This is why a start and a list of weights describe a
            // filter fully.
            if (!(left < m && m < right)) {
                if (!f.weights.empty())
                    break;
                continue;
            }
            if (f.weights.empty())
                f.start = bin;
            const double w = m <= center ? (m - left) / (center - left) : (right - m) / (right - center);
            f.weights.push_back(static_cast<float>(w));
        }
    }

    // Made last, so that nothing after it can throw and leak the plan.
    auto in = fftwArray<float>(fftSize);
    auto out = fftwArray<fftwf_complex>(fftSize / 2 + 1);
    // FFTW's planner uses global state, so creating and destroying plans must be serialised across
    // threads.
    const std::lock_guard lock(fftwPlannerLock());
    m_plan = fftwf_plan_dft_r2c_1d(fftSize, in.get(), out.get(), FFTW_ESTIMATE);
    if (!m_plan)
        throw std::bad_alloc();
}

Fbank::~Fbank()
{
    const std::lock_guard lock(fftwPlannerLock());
    fftwf_destroy_plan(m_plan);
}

Fbank::Features Fbank::compute(std::span<const float> samples) const
{
    Features out;
    if (samples.size() < static_cast<size_t>(frameLength))
        return out;
    // Only whole frames count, and leftover samples at the end are dropped: frameLength +
    // frameShift − 1 samples still give one frame.
    const size_t frames = (samples.size() - frameLength) / frameShift + 1;
    out.frames = static_cast<int>(frames);
    out.features.resize(frames * static_cast<size_t>(m_numBins));

    auto frame = fftwArray<float>(fftSize);
    auto spectrum = fftwArray<fftwf_complex>(fftSize / 2 + 1);
    std::vector<float> power(fftSize / 2);
    float *x = frame.get();
    const float logFloor = std::log(powerFloor);

    for (size_t t = 0; t < frames; ++t) {
        const float *src = samples.data() + t * frameShift;
        double sum = 0;
        for (int i = 0; i < frameLength; ++i) {
            x[i] = src[i] * 32768.0f;
            sum += x[i];
        }
        const auto mean = static_cast<float>(sum / frameLength);
        for (int i = 0; i < frameLength; ++i)
            x[i] -= mean;
        // Runs backwards so that x[i - 1] still holds its unfiltered value. The first sample has
        // no predecessor and uses itself below.
        for (int i = frameLength - 1; i > 0; --i)
            x[i] -= preemph * x[i - 1];
        x[0] -= preemph * x[0];
        for (int i = 0; i < frameLength; ++i)
            x[i] *= m_window[i];
        // The buffer is longer than a frame and comes uninitialised from fftwf_malloc, so the rest
        // must be zeroed before the transform.
        for (int i = frameLength; i < fftSize; ++i)
            x[i] = 0.0f;

        fftwf_execute_dft_r2c(m_plan, x, spectrum.get());
        // The plain power |X[k]|² of the 512-point transform. Bin 0 is real.
        power[0] = spectrum[0][0] * spectrum[0][0];
        for (int k = 1; k < fftSize / 2; ++k)
            power[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];

        float *row = out.features.data() + t * static_cast<size_t>(m_numBins);
        for (int b = 0; b < m_numBins; ++b) {
            const Filter &f = m_filters[b];
            float energy = 0.0f;
            for (size_t j = 0; j < f.weights.size(); ++j)
                energy += f.weights[j] * power[f.start + j];
            // The floor keeps log() away from zero, for instance in digital silence or for a
            // filter too narrow to contain a bin.
            row[b] = energy > powerFloor ? std::log(energy) : logFloor;
        }
    }
    return out;
}

} // namespace lark

#pragma once
// Log-mel filterbank features of 16 kHz mono audio, frame by frame, as the
// CTC acoustic model was trained on them (the Kaldi "fbank" front end with its
// usual speech settings): 25 ms frames every 10 ms, no dither, DC removal,
// pre-emphasis 0.97, Povey window, power spectrum of a 512-point FFT,
// triangular mel filters and a natural log with a floor. The signal is not
// extended at either end.
//
// The FFT plan, window and filters are made once per object; compute() may
// be called from several threads at once.
#include <span>
#include <vector>

typedef struct fftwf_plan_s *fftwf_plan;

namespace lark {

class Fbank {
public:
    struct Filter {
        int start = 0;              // first FFT bin with a non-zero weight
        std::vector<float> weights; // for consecutive bins from start
    };

    struct Features {
        std::vector<float> features; // frames × numBins, frame-major
        int frames = 0;
    };

    // A highFreq of 0 or less counts from the Nyquist frequency down (0 is
    // the Nyquist frequency itself). Throws std::invalid_argument for no bins
    // or a sample rate that is not positive, and std::bad_alloc when FFTW
    // cannot make its plan, which only happens when memory is exhausted.
    Fbank(int numBins, double sampleRate, double lowFreq, double highFreq);
    ~Fbank();
    Fbank(const Fbank &) = delete;
    Fbank &operator=(const Fbank &) = delete;

    // Samples in the nominal range −1…1. Fewer than frameLength samples give
    // no frames; a tail shorter than a frame is dropped.
    Features compute(std::span<const float> samples) const;

    int numBins() const { return m_numBins; }
    double sampleRate() const { return m_sampleRate; }
    // The mel filters, for inspection.
    const std::vector<Filter> &filters() const { return m_filters; }

    static constexpr int frameLength = 400; // 25 ms
    static constexpr int frameShift = 160;  // 10 ms
    static constexpr int fftSize = 512;
    static constexpr float preemph = 0.97f;
    // The log of this power (about −15.942385) is the smallest feature.
    static constexpr float powerFloor = 1.1920929e-7f;

private:
    int m_numBins;
    double m_sampleRate;
    std::vector<float> m_window;
    std::vector<Filter> m_filters;
    fftwf_plan m_plan = nullptr;
};

} // namespace lark

#pragma once
// The installed CTC speech model (a FireRedASR2 CTC folder) run over a whole
// recording: filterbank features, the global mean and variance normalisation
// stored in the model file, one onnxruntime inference and a log-softmax give
// the log posterior of every token on every output frame.
//
// A model is loaded for one scoring run and dropped afterwards, so no memory
// stays in use between runs. It belongs to the one thread that runs it.
#include "audio/ASRModel.h"
#include "scoring/CTCTokens.h"
#include "scoring/Fbank.h"
#include "scoring/LogPosteriors.h"
#include "scoring/OrtModelSession.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lark {

class CTCModel {
public:
    // Only FireRedASR2 CTC models are supported.
    static bool isSupported(ASRModelKind kind);
    static bool isSupported(const ASRModel &model);

    // Refuses another kind of model, or one without its CTC file, before any
    // file is opened (OrtError::unsupported). Then loads the model with the
    // given number of intra-op threads and reads its CMVN vectors
    // ("cmvn_mean", "cmvn_inv_stddev"; OrtError::unsupported when one is
    // missing or its size is not the filterbank's), its "subsampling_factor"
    // (4 when missing or not a positive integer) and its token list
    // (FileError when unreadable; OrtError for a bad id).
    CTCModel(const ASRModel &model, int threads);
    ~CTCModel();
    CTCModel(const CTCModel &) = delete;
    CTCModel &operator=(const CTCModel &) = delete;

    // 16 kHz mono samples in. OrtError::unsupported("音频太短") when they
    // make no feature frame, and when the token list names ids the model's
    // output does not have; the OrtErrors of OrtModelSession::run otherwise.
    LogPosteriors logPosteriors(std::span<const float> samples);

    // The id of the token whose text is exactly this character, if any.
    std::optional<int> tokenID(const QString &character) const;

    // The best-path text: per frame the most likely token; a token that
    // differs from the previous frame's, is not the blank and has a text
    // adds that text. The word-boundary mark "▁" becomes a space.
    QString greedyDecode(const LogPosteriors &lp) const;
    static QString greedyDecode(const LogPosteriors &lp, const CTCTokens &tokens, int blank);

    const ASRModel &model() const { return m_model; }
    const CTCTokens &vocabulary() const { return m_tokens; }
    const QStringList &tokens() const { return m_tokens.list(); }
    int blankID() const { return m_blankID; }
    int subsampling() const { return m_subsampling; }
    const std::vector<float> &mean() const { return m_mean; }
    const std::vector<float> &invStd() const { return m_invStd; }

    // Turns every row of rows × cols scores into natural-log probabilities
    // in place (log-softmax in single precision).
    static void logSoftmaxRows(std::span<float> data, int rows, int cols);

    // The floats of a metadata value: pieces between commas and spaces that
    // read as finite floats, in order; other pieces are skipped.
    static std::vector<float> floatsOf(const QString &value);
    // A positive integer, else 4.
    static int subsamplingOf(const std::optional<QString> &value);

    static constexpr int defaultSubsampling = 4;

private:
    std::vector<float> requiredFloats(const QString &key) const;

    ASRModel m_model;
    CTCTokens m_tokens;
    int m_blankID = 0;
    std::unique_ptr<OrtModelSession> m_session;
    Fbank m_fbank;
    std::vector<float> m_mean;
    std::vector<float> m_invStd;
    int m_subsampling = defaultSubsampling;
};

} // namespace lark

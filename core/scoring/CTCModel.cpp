/*
 * Runs a CTC speech model over a recording and reads text from its scores. The constructor loads
 * the session, the normalisation vectors, the subsampling factor and the token list, and throws if
 * a required part is missing or does not fit. logPosteriors() then takes samples through the
 * filterbank, the normalisation, the inference and the log-softmax. Its result feeds
 * greedyDecode(), which maps the best token of each frame to text through the token list.
 */
#include "scoring/CTCModel.h"

#include "scoring/CTCTokens.h"
#include "scoring/OrtError.h"

#include <cmath>

namespace lark {

namespace {

constexpr int kBins = 80;

} // namespace

bool CTCModel::isSupported(ASRModelKind kind)
{
    return kind == ASRModelKind::fireRedAsrCtc;
}

bool CTCModel::isSupported(const ASRModel &model)
{
    return isSupported(model.kind);
}

// The filterbank spans 20 Hz up to half the sample rate, since an upper limit of 0.0 is taken as
// an offset from that half: 8000 Hz here.
CTCModel::CTCModel(const ASRModel &model, int threads) : m_model(model), m_fbank(kBins, 16000.0, 20.0, 0.0)
{
    if (!isSupported(model) || !model.ctcModel)
        throw OrtError::unsupported(model.name + QStringLiteral(" 不是支持的 CTC 模型（需要 FireRedASR2 CTC）"));
    m_session = std::make_unique<OrtModelSession>(*model.ctcModel, threads);
    m_mean = requiredFloats(QStringLiteral("cmvn_mean"));
    m_invStd = requiredFloats(QStringLiteral("cmvn_inv_stddev"));
    // logPosteriors() indexes both vectors by filterbank bin without a bounds check, so their
    // sizes must match before any run.
    if (m_mean.size() != m_invStd.size() || m_mean.size() != static_cast<size_t>(m_fbank.numBins())) {
        const size_t bins = static_cast<size_t>(m_fbank.numBins());
        const size_t found = m_mean.size() != bins ? m_mean.size() : m_invStd.size();
        throw OrtError::unsupported(QStringLiteral("CMVN 维度 %1 与 fbank %2 不符").arg(found).arg(bins));
    }
    m_subsampling = subsamplingOf(m_session->metadata(QStringLiteral("subsampling_factor")));
    m_tokens = CTCTokens::read(model.tokens);
}

CTCModel::~CTCModel() = default;

std::vector<float> CTCModel::requiredFloats(const QString &key) const
{
    const std::optional<QString> value = m_session->metadata(key);
    if (!value)
        throw OrtError::unsupported(QStringLiteral("模型缺少 metadata：") + key);
    return floatsOf(*value);
}

// A skipped piece shortens the result, so "1,x 3" gives two floats. For the normalisation vectors
// the constructor then reports a size mismatch.
std::vector<float> CTCModel::floatsOf(const QString &value)
{
    std::vector<float> out;
    for (QStringView piece : QStringView(value).split(u',')) {
        for (QStringView part : piece.split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            const float f = part.toFloat(&ok);
            // A NaN or infinity would spoil every posterior of the run.
            if (ok && std::isfinite(f))
                out.push_back(f);
        }
    }
    return out;
}

int CTCModel::subsamplingOf(const std::optional<QString> &value)
{
    if (!value)
        return defaultSubsampling;
    bool ok = false;
    const int n = value->toInt(&ok);
    return ok && n > 0 ? n : defaultSubsampling;
}

LogPosteriors CTCModel::logPosteriors(std::span<const float> samples)
{
    Fbank::Features fb = m_fbank.compute(samples);
    if (fb.frames == 0)
        throw OrtError::unsupported(QStringLiteral("音频太短"));
    const int dim = m_fbank.numBins();
    for (int t = 0; t < fb.frames; ++t) {
        float *row = fb.features.data() + static_cast<size_t>(t) * dim;
        for (int j = 0; j < dim; ++j)
            row[j] = (row[j] - m_mean[j]) * m_invStd[j];
    }

    OrtModelSession::Output out = m_session->run(fb.features, fb.frames, dim);
    // Ids past the output would be read past the end of every frame.
    if (m_tokens.size() > out.cols)
        throw OrtError::unsupported(
            QStringLiteral("tokens.txt 的编号 %1 超出模型词表（%2 个）").arg(m_tokens.size() - 1).arg(out.cols));

    logSoftmaxRows(out.data, out.rows, out.cols);

    LogPosteriors lp;
    lp.held = std::move(out.held);
    lp.heldValues = out.data;
    lp.frames = out.rows;
    lp.vocab = out.cols;
    // With the default factor of 4, one output frame covers 0.04 seconds.
    lp.frameSeconds = m_subsampling * 0.01;
    return lp;
}

void CTCModel::logSoftmaxRows(std::span<float> data, int rows, int cols)
{
    for (int t = 0; t < rows; ++t) {
        float *row = data.data() + static_cast<size_t>(t) * cols;
        float m = -INFINITY;
        // The row's maximum is subtracted before exp(), so the largest term is 1 and large scores
        // cannot overflow. For the scores 1000 and 1000, s is 2, shift is about 1000.693, and both
        // become about −0.693.
        for (int k = 0; k < cols; ++k)
            m = std::max(m, row[k]);
        float s = 0.0f;
        for (int k = 0; k < cols; ++k)
            s += std::exp(row[k] - m);
        const float shift = m + std::log(s);
        for (int k = 0; k < cols; ++k)
            row[k] -= shift;
    }
}

std::optional<int> CTCModel::tokenID(const QString &character) const
{
    return m_tokens.id(character);
}

QString CTCModel::greedyDecode(const LogPosteriors &lp) const
{
    return greedyDecode(lp, m_tokens, m_blankID);
}

QString CTCModel::greedyDecode(const LogPosteriors &lp, const CTCTokens &tokens, int blank)
{
    QString text;
    int previous = -1;
    for (int t = 0; t < lp.frames; ++t) {
        const int k = lp.argmax(t);
        // The size test is needed because the model may have more outputs than the list has
        // tokens.
        if (k != previous && k != blank && k < tokens.size())
            text += tokens.list()[k];
        // Blanks are remembered too, so a blank between two equal tokens separates them: the
        // frames "a", "a", blank, "a" give "aa".
        previous = k;
    }
    text.replace(QStringLiteral("▁"), QStringLiteral(" "));
    return text;
}

} // namespace lark

#pragma once
// A thin wrapper of the onnxruntime C API around one loaded model: it opens
// the ONNX file, reads the model's custom metadata and runs it once over a
// block of features. onnxruntime reports failures as status objects and never
// throws, so nothing a damaged model file does here can end the process.
//
// One session belongs to one caller; it is not shared between threads.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct OrtApi;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtSession;
struct OrtAllocator;
struct OrtMemoryInfo;
struct OrtStatus;

namespace lark {

class OrtModelSession {
public:
    // Loads the model at path with the given number of intra-op threads.
    // OrtError::api for anything onnxruntime refuses (with its message), and
    // OrtError::unsupported for a model without exactly two inputs (features
    // and frame count). Whatever was created before a failure is released.
    OrtModelSession(const QString &path, int threads);
    ~OrtModelSession();
    OrtModelSession(const OrtModelSession &) = delete;
    OrtModelSession &operator=(const OrtModelSession &) = delete;

    // The value of a custom metadata key, or none when the model has no such
    // key. OrtError::api when the metadata cannot be read.
    std::optional<QString> metadata(const QString &key) const;

    struct Output {
        // rows × cols, row-major, in the inference's own output block, which
        // `held` keeps alive (possibly longer than the session): the block is
        // handed on, never copied.
        std::span<float> data;
        std::shared_ptr<void> held;
        int rows = 0;
        int cols = 0;
    };
    // Runs the model over frames × dim features (read in place, not copied;
    // the buffer must stay unchanged until the call returns) and returns the
    // last two dimensions of its first output. OrtError::api for a failed run,
    // no output ("模型没有输出") or no output data ("输出为空");
    // OrtError::unsupported for an output of fewer than two dimensions
    // ("输出维度 [..]") or of another element type than 32-bit float.
    Output run(std::span<float> features, qint64 frames, int dim);

    QStringList inputNames() const;
    QStringList outputNames() const;
    // Whether the second input (the frame count) is a 64-bit integer tensor;
    // otherwise it is passed as a 32-bit one.
    bool lengthIsInt64() const { return m_lengthIsInt64; }

private:
    // Throws OrtError::api with the status's message (releasing the status)
    // when status is not null.
    void check(OrtStatus *status) const;
    // Frees a string onnxruntime allocated with the default allocator.
    void freeString(char *s) const;
    void readNames();
    void release() noexcept;

    const OrtApi *m_api = nullptr;
    OrtEnv *m_env = nullptr;
    OrtSessionOptions *m_options = nullptr;
    OrtSession *m_session = nullptr;
    OrtAllocator *m_allocator = nullptr; // onnxruntime's own; never released
    OrtMemoryInfo *m_memoryInfo = nullptr;
    std::vector<QByteArray> m_inputNames; // UTF-8, in model order
    std::vector<QByteArray> m_outputNames;
    bool m_lengthIsInt64 = false;
};

} // namespace lark

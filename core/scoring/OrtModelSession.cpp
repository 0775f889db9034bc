/*
 * Opens an ONNX model through the onnxruntime function table, reads its names and metadata, and
 * runs it on a block of features. The constructor does all the setup and leaves behind the
 * handles, the name lists and the width of the frame count that later calls rely on. Failed
 * statuses become exceptions in check, except in freeString, which drops them. A run wraps the
 * caller's memory in tensors, and its result takes over the first output so that the matrix stays
 * alive after the call.
 */
#include "scoring/OrtModelSession.h"

#include "scoring/OnnxRuntimeApi.h"
#include "scoring/OrtError.h"

#include <QStringList>
#include <climits>
#include <cstring>
#include <memory>

namespace lark {

namespace {

// Owns a runtime object, with the matching release function from the API table as its deleter. The
// deleter is not called for a null pointer.
template <class T>
using OrtPtr = std::unique_ptr<T, void (*)(T *) noexcept>;

// Formats a shape for error messages: dimensions 1, 250 and 60 give "[1, 250, 60]", and no
// dimensions give "[]".
QString describeDimensions(const std::vector<int64_t> &dims)
{
    QStringList parts;
    for (int64_t d : dims)
        parts.append(QString::number(d));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

OrtModelSession::OrtModelSession(const QString &path, int threads)
{
    m_api = ort::api();
    if (!m_api)
        throw OrtError::api(QStringLiteral("版本 %1 的 API 不可用").arg(ort::kApiVersion));
    try {
        // The order matters: the session is created from the environment and the finished options,
        // and readNames needs both the session and the allocator.
        check(m_api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "lark", &m_env));
        check(m_api->CreateSessionOptions(&m_options));
        check(m_api->SetIntraOpNumThreads(m_options, threads));
        check(m_api->SetSessionGraphOptimizationLevel(m_options, ORT_ENABLE_ALL));
        const QByteArray utf8Path = path.toUtf8();
        check(m_api->CreateSession(m_env, utf8Path.constData(), m_options, &m_session));
        check(m_api->GetAllocatorWithDefaultOptions(&m_allocator));
        check(m_api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &m_memoryInfo));
        readNames();
        if (m_inputNames.size() != 2)
            throw OrtError::unsupported(
                QStringLiteral("期望 2 个输入（特征、帧数），实际 %1 个").arg(m_inputNames.size()));

        // Input 1 is the frame count; its element type decides which integer width run passes.
        OrtTypeInfo *typeInfo = nullptr;
        check(m_api->SessionGetInputTypeInfo(m_session, 1, &typeInfo));
        const OrtPtr<OrtTypeInfo> typeGuard(typeInfo, m_api->ReleaseTypeInfo);
        const OrtTensorTypeAndShapeInfo *tensorInfo = nullptr; // owned by typeInfo
        check(m_api->CastTypeInfoToTensorInfo(typeInfo, &tensorInfo));
        ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        // An input that is not a tensor has no tensor information; it then
        // gets the 32-bit count, which onnxruntime refuses at the run.
        if (tensorInfo)
            check(m_api->GetTensorElementType(tensorInfo, &type));
        m_lengthIsInt64 = type == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handles created so far
        // must be released here.
        release();
        throw;
    }
}

OrtModelSession::~OrtModelSession()
{
    release();
}

// Serves both the destructor and a constructor that failed halfway, so each handle may still be
// null. The session goes before the environment it was created in, and clearing the pointers makes
// a second call do nothing.
void OrtModelSession::release() noexcept
{
    if (m_memoryInfo)
        m_api->ReleaseMemoryInfo(m_memoryInfo);
    if (m_session)
        m_api->ReleaseSession(m_session);
    if (m_options)
        m_api->ReleaseSessionOptions(m_options);
    if (m_env)
        m_api->ReleaseEnv(m_env);
    m_memoryInfo = nullptr;
    m_session = nullptr;
    m_options = nullptr;
    m_env = nullptr;
}

void OrtModelSession::check(OrtStatus *status) const
{
    if (!status)
        return;
    const char *text = m_api->GetErrorMessage(status);
    // The text belongs to the status, so it is copied before the status is released.
    const QString message = QString::fromUtf8(text ? text : "");
    m_api->ReleaseStatus(status);
    throw OrtError::api(message);
}

void OrtModelSession::freeString(char *s) const
{
    if (!s)
        return;
    // A failed free is not raised, because the callers have already copied the string and can
    // still return it.
    if (OrtStatus *status = m_api->AllocatorFree(m_allocator, s))
        m_api->ReleaseStatus(status);
}

void OrtModelSession::readNames()
{
    // Copies the name before freeing the runtime's string. A null name becomes an empty one, so
    // list positions still match the model's input and output indices.
    const auto copyName = [this](char *raw) {
        QByteArray name(raw ? raw : "");
        freeString(raw);
        return name;
    };
    size_t inputs = 0;
    check(m_api->SessionGetInputCount(m_session, &inputs));
    for (size_t i = 0; i < inputs; ++i) {
        char *raw = nullptr;
        check(m_api->SessionGetInputName(m_session, i, m_allocator, &raw));
        m_inputNames.push_back(copyName(raw));
    }
    size_t outputs = 0;
    check(m_api->SessionGetOutputCount(m_session, &outputs));
    for (size_t i = 0; i < outputs; ++i) {
        char *raw = nullptr;
        check(m_api->SessionGetOutputName(m_session, i, m_allocator, &raw));
        m_outputNames.push_back(copyName(raw));
    }
}

std::optional<QString> OrtModelSession::metadata(const QString &key) const
{
    OrtModelMetadata *md = nullptr;
    check(m_api->SessionGetModelMetadata(m_session, &md));
    // Releases the metadata on every exit, including a lookup that throws.
    const OrtPtr<OrtModelMetadata> guard(md, m_api->ReleaseModelMetadata);
    char *raw = nullptr;
    const QByteArray utf8Key = key.toUtf8();
    check(m_api->ModelMetadataLookupCustomMetadataMap(md, m_allocator, utf8Key.constData(), &raw));
    // Null means the key is absent; a key stored with an empty value returns an empty string
    // instead.
    if (!raw)
        return std::nullopt;
    const QString value = QString::fromUtf8(raw);
    freeString(raw);
    return value;
}

QStringList OrtModelSession::inputNames() const
{
    QStringList out;
    for (const QByteArray &n : m_inputNames)
        out.append(QString::fromUtf8(n));
    return out;
}

QStringList OrtModelSession::outputNames() const
{
    QStringList out;
    for (const QByteArray &n : m_outputNames)
        out.append(QString::fromUtf8(n));
    return out;
}

// Checks the arguments, wraps them in two tensors, runs the model, then checks the output's shape
// and type before exposing its memory. The guards release the temporaries when any step throws.
OrtModelSession::Output OrtModelSession::run(std::span<float> features, qint64 frames, int dim)
{
    // The frame count also travels as a 32-bit value.
    if (frames < 0 || frames > INT32_MAX)
        throw OrtError::api(QStringLiteral("特征帧数 %1 超出范围").arg(frames));
    // The tensor is laid directly over the caller's buffer, so the size must match exactly: 100
    // frames of 80 values need 8000 floats.
    if (dim <= 0 || features.size() != static_cast<size_t>(frames) * static_cast<size_t>(dim))
        throw OrtError::api(
            QStringLiteral("特征数量 %1 与 %2 帧 × %3 维不符").arg(features.size()).arg(frames).arg(dim));
    if (m_outputNames.empty())
        throw OrtError::api(QStringLiteral("模型没有输出"));

    const int64_t featureShape[3] = {1, frames, dim};
    OrtValue *featureValue = nullptr;
    check(m_api->CreateTensorWithDataAsOrtValue(m_memoryInfo, features.data(), features.size_bytes(), featureShape, 3,
                                                ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &featureValue));
    const OrtPtr<OrtValue> featureGuard(featureValue, m_api->ReleaseValue);

    // The length tensor points at one of these locals rather than copying it, so both must live
    // until Run returns.
    int64_t length64 = frames;
    int32_t length32 = static_cast<int32_t>(frames);
    const int64_t lengthShape[1] = {1};
    OrtValue *lengthValue = nullptr;
    if (m_lengthIsInt64)
        check(m_api->CreateTensorWithDataAsOrtValue(m_memoryInfo, &length64, sizeof length64, lengthShape, 1,
                                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &lengthValue));
    else
        check(m_api->CreateTensorWithDataAsOrtValue(m_memoryInfo, &length32, sizeof length32, lengthShape, 1,
                                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32, &lengthValue));
    const OrtPtr<OrtValue> lengthGuard(lengthValue, m_api->ReleaseValue);

    const char *inputNames[2] = {m_inputNames[0].constData(), m_inputNames[1].constData()};
    const OrtValue *inputs[2] = {featureValue, lengthValue};
    std::vector<const char *> outputNames;
    for (const QByteArray &n : m_outputNames)
        outputNames.push_back(n.constData());
    // Null entries ask onnxruntime to allocate the outputs itself.
    std::vector<OrtValue *> outputs(outputNames.size(), nullptr);
    // Holds the vector by reference, so it sees what Run stores and skips entries cleared later.
    struct OutputsGuard {
        const OrtApi *api;
        std::vector<OrtValue *> &values;
        ~OutputsGuard()
        {
            for (OrtValue *v : values)
                if (v)
                    api->ReleaseValue(v);
        }
    } outputsGuard{m_api, outputs};

    check(
        m_api->Run(m_session, nullptr, inputNames, inputs, 2, outputNames.data(), outputNames.size(), outputs.data()));
    if (!outputs[0])
        throw OrtError::api(QStringLiteral("模型没有输出"));
    // The first output is handed on as it is; the guard keeps only the rest.
    // An output value owns a reference to the allocator it came from, so it
    // may outlive this session.
    const OrtApi *api = m_api;
    // The deleter captures the table pointer instead of this, because it may run after the session
    // is gone.
    std::shared_ptr<OrtValue> first(outputs[0], [api](OrtValue *v) { api->ReleaseValue(v); });
    // Left in place, this value would be released twice, by the guard and by the shared pointer.
    outputs[0] = nullptr;

    OrtTensorTypeAndShapeInfo *info = nullptr;
    check(m_api->GetTensorTypeAndShape(first.get(), &info));
    const OrtPtr<OrtTensorTypeAndShapeInfo> infoGuard(info, m_api->ReleaseTensorTypeAndShapeInfo);
    size_t count = 0;
    check(m_api->GetDimensionsCount(info, &count));
    std::vector<int64_t> dims(count);
    if (count > 0)
        check(m_api->GetDimensions(info, dims.data(), count));
    if (count < 2)
        throw OrtError::unsupported(QStringLiteral("输出维度 ") + describeDimensions(dims));
    // For a shape of [1, 250, 60] this gives 250 rows and 60 columns. If leading dimensions
    // multiply to more than 1, only the first such matrix is returned.
    const int64_t rows = dims[count - 2];
    const int64_t cols = dims[count - 1];
    // Both sizes must fit the int fields of Output, and the byte count must fit ptrdiff_t.
    // Dividing by cols tests this without overflowing, and the cols > 0 test keeps the division
    // from being by zero.
    if (rows < 0 || cols < 0 || rows > INT_MAX || cols > INT_MAX
        || (cols > 0 && rows > static_cast<int64_t>(PTRDIFF_MAX / sizeof(float)) / cols))
        throw OrtError::unsupported(QStringLiteral("输出维度 ") + describeDimensions(dims));
    // The caller reads rows × cols floats from the output, so anything else
    // than a float tensor would be read past its end.
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    check(m_api->GetTensorElementType(info, &type));
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        throw OrtError::unsupported(QStringLiteral("输出不是 32 位浮点张量"));

    void *data = nullptr;
    check(m_api->GetTensorMutableData(first.get(), &data));
    bool holdsRows = true; // a leading dimension of 0 leaves nothing to read
    for (size_t i = 0; i + 2 < count; ++i)
        holdsRows = holdsRows && dims[i] > 0;
    // A shape of [0, 250, 60] is refused because it promises 15000 values but holds none, while
    // [1, 0, 60] passes with zero rows if the data pointer is set.
    if (!data || (!holdsRows && rows * cols > 0))
        throw OrtError::api(QStringLiteral("输出为空"));

    Output out;
    out.rows = static_cast<int>(rows);
    out.cols = static_cast<int>(cols);
    out.data = std::span<float>(static_cast<float *>(data), static_cast<size_t>(rows * cols));
    // Converting to shared_ptr<void> keeps the original deleter, so the last holder still releases
    // the tensor that the data span points into.
    out.held = std::move(first);
    return out;
}

} // namespace lark

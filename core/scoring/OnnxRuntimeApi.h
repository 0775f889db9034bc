#pragma once
// Our own declarations of the part of the onnxruntime C API that the CTC
// scorer calls. The runtime ships beside sherpa-onnx without headers, so these
// are written from the public onnxruntime_c_api.h.
//
// OrtApi is a table of function pointers that onnxruntime only ever extends
// at its end, so a slot keeps its index in every later version. Only the slots
// we call are named; the others are kept as anonymous gaps. The
// static_asserts below pin every named slot to its index in the public
// header, and a test compares the same indices with the symbol each slot of
// the shipped library points at, so a miscounted gap fails the build or a test
// instead of calling the wrong function.
#include <cstddef>
#include <cstdint>

extern "C" {

struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;
struct OrtModelMetadata;
struct OrtAllocator;

enum OrtLoggingLevel {
    ORT_LOGGING_LEVEL_VERBOSE,
    ORT_LOGGING_LEVEL_INFO,
    ORT_LOGGING_LEVEL_WARNING,
    ORT_LOGGING_LEVEL_ERROR,
    ORT_LOGGING_LEVEL_FATAL,
};

enum ONNXTensorElementDataType {
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE,
};

enum GraphOptimizationLevel {
    ORT_DISABLE_ALL = 0,
    ORT_ENABLE_BASIC = 1,
    ORT_ENABLE_EXTENDED = 2,
    ORT_ENABLE_ALL = 99,
};

enum OrtAllocatorType {
    OrtInvalidAllocator = -1,
    OrtDeviceAllocator = 0,
    OrtArenaAllocator = 1,
};

enum OrtMemType {
    OrtMemTypeCPUInput = -2,
    OrtMemTypeCPUOutput = -1,
    OrtMemTypeDefault = 0,
};

struct OrtApi {
    void *gap0[2]; // CreateStatus, GetErrorCode
    const char *(*GetErrorMessage)(const OrtStatus *status) noexcept;
    OrtStatus *(*CreateEnv)(OrtLoggingLevel level, const char *logId, OrtEnv **out) noexcept;
    void *gap4[3]; // CreateEnvWithCustomLogger … DisableTelemetryEvents
    OrtStatus *(*CreateSession)(const OrtEnv *env, const char *modelPath, const OrtSessionOptions *options,
                                OrtSession **out) noexcept;
    void *gap8[1]; // CreateSessionFromArray
    OrtStatus *(*Run)(OrtSession *session, const OrtRunOptions *runOptions, const char *const *inputNames,
                      const OrtValue *const *inputs, size_t inputCount, const char *const *outputNames,
                      size_t outputCount, OrtValue **outputs) noexcept;
    OrtStatus *(*CreateSessionOptions)(OrtSessionOptions **out) noexcept;
    void *gap11[12]; // SetOptimizedModelFilePath … SetSessionLogSeverityLevel
    OrtStatus *(*SetSessionGraphOptimizationLevel)(OrtSessionOptions *options, GraphOptimizationLevel level) noexcept;
    OrtStatus *(*SetIntraOpNumThreads)(OrtSessionOptions *options, int threads) noexcept;
    void *gap25[5]; // SetInterOpNumThreads … RegisterCustomOpsLibrary
    OrtStatus *(*SessionGetInputCount)(const OrtSession *session, size_t *out) noexcept;
    OrtStatus *(*SessionGetOutputCount)(const OrtSession *session, size_t *out) noexcept;
    void *gap32[1]; // SessionGetOverridableInitializerCount
    OrtStatus *(*SessionGetInputTypeInfo)(const OrtSession *session, size_t index, OrtTypeInfo **out) noexcept;
    void *gap34[2]; // SessionGetOutputTypeInfo, SessionGetOverridableInitializerTypeInfo
    OrtStatus *(*SessionGetInputName)(const OrtSession *session, size_t index, OrtAllocator *allocator,
                                      char **out) noexcept;
    OrtStatus *(*SessionGetOutputName)(const OrtSession *session, size_t index, OrtAllocator *allocator,
                                       char **out) noexcept;
    void *gap38[11]; // SessionGetOverridableInitializerName … CreateTensorAsOrtValue
    OrtStatus *(*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo *info, void *data, size_t dataBytes,
                                                 const int64_t *shape, size_t shapeLength,
                                                 ONNXTensorElementDataType type, OrtValue **out) noexcept;
    void *gap50[1]; // IsTensor
    OrtStatus *(*GetTensorMutableData)(OrtValue *value, void **out) noexcept;
    void *gap52[3]; // FillStringTensor … GetStringTensorContent
    OrtStatus *(*CastTypeInfoToTensorInfo)(const OrtTypeInfo *typeInfo, const OrtTensorTypeAndShapeInfo **out) noexcept;
    void *gap56[4]; // GetOnnxTypeFromTypeInfo … SetDimensions
    OrtStatus *(*GetTensorElementType)(const OrtTensorTypeAndShapeInfo *info, ONNXTensorElementDataType *out) noexcept;
    OrtStatus *(*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo *info, size_t *out) noexcept;
    OrtStatus *(*GetDimensions)(const OrtTensorTypeAndShapeInfo *info, int64_t *values, size_t count) noexcept;
    void *gap63[2]; // GetSymbolicDimensions, GetTensorShapeElementCount
    OrtStatus *(*GetTensorTypeAndShape)(const OrtValue *value, OrtTensorTypeAndShapeInfo **out) noexcept;
    void *gap66[3]; // GetTypeInfo, GetValueType, CreateMemoryInfo
    OrtStatus *(*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType memType, OrtMemoryInfo **out) noexcept;
    void *gap70[6]; // CompareMemoryInfo … AllocatorAlloc
    OrtStatus *(*AllocatorFree)(OrtAllocator *allocator, void *p) noexcept;
    void *gap77[1]; // AllocatorGetInfo
    OrtStatus *(*GetAllocatorWithDefaultOptions)(OrtAllocator **out) noexcept;
    void *gap79[13]; // AddFreeDimensionOverride … KernelContext_GetOutput
    void (*ReleaseEnv)(OrtEnv *) noexcept;
    void (*ReleaseStatus)(OrtStatus *) noexcept;
    void (*ReleaseMemoryInfo)(OrtMemoryInfo *) noexcept;
    void (*ReleaseSession)(OrtSession *) noexcept;
    void (*ReleaseValue)(OrtValue *) noexcept;
    void *gap97[1]; // ReleaseRunOptions
    void (*ReleaseTypeInfo)(OrtTypeInfo *) noexcept;
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo *) noexcept;
    void (*ReleaseSessionOptions)(OrtSessionOptions *) noexcept;
    void *gap101[10]; // ReleaseCustomOpDomain … SessionEndProfiling
    OrtStatus *(*SessionGetModelMetadata)(const OrtSession *session, OrtModelMetadata **out) noexcept;
    void *gap112[4]; // ModelMetadataGetProducerName … ModelMetadataGetDescription
    // *out is null when the key is not in the map.
    OrtStatus *(*ModelMetadataLookupCustomMetadataMap)(const OrtModelMetadata *metadata, OrtAllocator *allocator,
                                                       const char *key, char **out) noexcept;
    void *gap117[1]; // ModelMetadataGetVersion
    void (*ReleaseModelMetadata)(OrtModelMetadata *) noexcept;
};

struct OrtApiBase {
    const OrtApi *(*GetApi)(uint32_t version) noexcept;
    const char *(*GetVersionString)(void) noexcept;
};

const OrtApiBase *OrtGetApiBase(void) noexcept;

} // extern "C"

namespace lark::ort {

// The API version these declarations are written against (onnxruntime 1.27.0
// provides it).
inline constexpr uint32_t kApiVersion = 22;

// The API table of kApiVersion, or null when the runtime does not offer it.
const OrtApi *api();

// Every slot we call, by its name in the public header and its index there.
struct Slot {
    const char *name;
    size_t index;
};

#define LARK_ORT_SLOT(name, index)                                                                                     \
    static_assert(offsetof(OrtApi, name) == (index) * sizeof(void *), "OrtApi slot of " #name " miscounted");          \
    inline constexpr Slot slot_##name{#name, index};

LARK_ORT_SLOT(GetErrorMessage, 2)
LARK_ORT_SLOT(CreateEnv, 3)
LARK_ORT_SLOT(CreateSession, 7)
LARK_ORT_SLOT(Run, 9)
LARK_ORT_SLOT(CreateSessionOptions, 10)
LARK_ORT_SLOT(SetSessionGraphOptimizationLevel, 23)
LARK_ORT_SLOT(SetIntraOpNumThreads, 24)
LARK_ORT_SLOT(SessionGetInputCount, 30)
LARK_ORT_SLOT(SessionGetOutputCount, 31)
LARK_ORT_SLOT(SessionGetInputTypeInfo, 33)
LARK_ORT_SLOT(SessionGetInputName, 36)
LARK_ORT_SLOT(SessionGetOutputName, 37)
LARK_ORT_SLOT(CreateTensorWithDataAsOrtValue, 49)
LARK_ORT_SLOT(GetTensorMutableData, 51)
LARK_ORT_SLOT(CastTypeInfoToTensorInfo, 55)
LARK_ORT_SLOT(GetTensorElementType, 60)
LARK_ORT_SLOT(GetDimensionsCount, 61)
LARK_ORT_SLOT(GetDimensions, 62)
LARK_ORT_SLOT(GetTensorTypeAndShape, 65)
LARK_ORT_SLOT(CreateCpuMemoryInfo, 69)
LARK_ORT_SLOT(AllocatorFree, 76)
LARK_ORT_SLOT(GetAllocatorWithDefaultOptions, 78)
LARK_ORT_SLOT(ReleaseEnv, 92)
LARK_ORT_SLOT(ReleaseStatus, 93)
LARK_ORT_SLOT(ReleaseMemoryInfo, 94)
LARK_ORT_SLOT(ReleaseSession, 95)
LARK_ORT_SLOT(ReleaseValue, 96)
LARK_ORT_SLOT(ReleaseTypeInfo, 98)
LARK_ORT_SLOT(ReleaseTensorTypeAndShapeInfo, 99)
LARK_ORT_SLOT(ReleaseSessionOptions, 100)
LARK_ORT_SLOT(SessionGetModelMetadata, 111)
LARK_ORT_SLOT(ModelMetadataLookupCustomMetadataMap, 116)
LARK_ORT_SLOT(ReleaseModelMetadata, 118)

#undef LARK_ORT_SLOT

inline constexpr Slot kUsedSlots[] = {
    slot_GetErrorMessage,
    slot_CreateEnv,
    slot_CreateSession,
    slot_Run,
    slot_CreateSessionOptions,
    slot_SetSessionGraphOptimizationLevel,
    slot_SetIntraOpNumThreads,
    slot_SessionGetInputCount,
    slot_SessionGetOutputCount,
    slot_SessionGetInputTypeInfo,
    slot_SessionGetInputName,
    slot_SessionGetOutputName,
    slot_CreateTensorWithDataAsOrtValue,
    slot_GetTensorMutableData,
    slot_CastTypeInfoToTensorInfo,
    slot_GetTensorElementType,
    slot_GetDimensionsCount,
    slot_GetDimensions,
    slot_GetTensorTypeAndShape,
    slot_CreateCpuMemoryInfo,
    slot_AllocatorFree,
    slot_GetAllocatorWithDefaultOptions,
    slot_ReleaseEnv,
    slot_ReleaseStatus,
    slot_ReleaseMemoryInfo,
    slot_ReleaseSession,
    slot_ReleaseValue,
    slot_ReleaseTypeInfo,
    slot_ReleaseTensorTypeAndShapeInfo,
    slot_ReleaseSessionOptions,
    slot_SessionGetModelMetadata,
    slot_ModelMetadataLookupCustomMetadataMap,
    slot_ReleaseModelMetadata,
};

} // namespace lark::ort

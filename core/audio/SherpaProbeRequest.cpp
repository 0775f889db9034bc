/*
 * Carries a model configuration to the helper process as JSON and performs the trial load there.
 * encode and decode mirror each other key by key, so a field added to one must be added to the
 * other. runProbeHelper decodes the request, builds the library configuration and creates the same
 * objects the real load would, writing a stage byte before each risky step. Whichever way the
 * process ends, its exit status is meant to tell the parent what happened, which is why the code
 * leaves through _exit instead of returning.
 */
#include "audio/SherpaProbeRequest.h"

#include "audio/SherpaConfig.h"
#include "util/LarkError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace lark::sherpa {
namespace {

void putOptional(QJsonObject &o, const char *key, const std::optional<QString> &value)
{
    // An unset value leaves its key out, while an empty string is written; the reader can so tell
    // the two apart.
    if (value)
        o.insert(QLatin1String(key), *value);
}

std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent key and a JSON null both read as unset; a value of another type is an error and
    // not treated as missing.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw DecodeError(QStringLiteral("model check request: %1 is not a string").arg(QLatin1String(key)));
    return v.toString();
}

QString requiredString(const QJsonObject &o, const char *key)
{
    const std::optional<QString> v = optionalString(o, key);
    if (!v)
        throw DecodeError(QStringLiteral("model check request: %1 is missing").arg(QLatin1String(key)));
    return *v;
}

QJsonObject modelJson(const ASRModel &m)
{
    QJsonObject o{{QStringLiteral("name"), m.name},
                  {QStringLiteral("directory"), m.directory},
                  {QStringLiteral("kind"), asrModelKind::rawValue(m.kind)},
                  {QStringLiteral("tokens"), m.tokens}};
    putOptional(o, "encoder", m.encoder);
    putOptional(o, "decoder", m.decoder);
    putOptional(o, "joiner", m.joiner);
    putOptional(o, "ctcModel", m.ctcModel);
    putOptional(o, "convFrontend", m.convFrontend);
    putOptional(o, "tokenizerDirectory", m.tokenizerDirectory);
    putOptional(o, "vad", m.vad);
    return o;
}

ASRModel modelFrom(const QJsonObject &o)
{
    ASRModel m;
    m.name = requiredString(o, "name");
    m.directory = requiredString(o, "directory");
    const auto kind = asrModelKind::fromRawValue(requiredString(o, "kind"));
    if (!kind)
        throw DecodeError(QStringLiteral("model check request: unknown model kind"));
    m.kind = *kind;
    m.tokens = requiredString(o, "tokens");
    m.encoder = optionalString(o, "encoder");
    m.decoder = optionalString(o, "decoder");
    m.joiner = optionalString(o, "joiner");
    m.ctcModel = optionalString(o, "ctcModel");
    m.convFrontend = optionalString(o, "convFrontend");
    m.tokenizerDirectory = optionalString(o, "tokenizerDirectory");
    m.vad = optionalString(o, "vad");
    return m;
}

void mark(int fd, char stage)
{
    // Repeats a write that a signal interrupted. Other errors are ignored: the parent then simply
    // misses this stage.
    while (::write(fd, &stage, 1) < 0 && errno == EINTR) {
    }
}

// The library's own exit() must not run exit handlers or static destructors
// that could hang or print half a report; the helper's first exit handler
// leaves at once with a status that says what happened.
void leaveAtOnce()
{
    ::_exit(probeProtocol::exitLibraryExit);
}

QByteArray readDescriptor(int fd)
{
    QByteArray data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the data just as end of file does; a request cut short by it is then
        // left for decode to reject.
        if (n <= 0)
            return data;
        data.append(buf, n);
    }
}

} // namespace

QByteArray ProbeRequest::encode() const
{
    const QJsonObject o{{QStringLiteral("online"), online},
                        {QStringLiteral("model"), modelJson(model)},
                        {QStringLiteral("options"), options.toJson()},
                        {QStringLiteral("tokens"), tokens}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

ProbeRequest ProbeRequest::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw DecodeError(QStringLiteral("model check request is not a JSON object"));
    const QJsonObject o = doc.object();
    const QJsonValue online = o.value(QStringLiteral("online"));
    const QJsonValue model = o.value(QStringLiteral("model"));
    const QJsonValue options = o.value(QStringLiteral("options"));
    // An absent key gives an undefined value, which fails these type tests, so missing and
    // mistyped fields are refused together before anything is converted.
    if (!online.isBool() || !model.isObject() || !options.isObject())
        throw DecodeError(QStringLiteral("model check request lacks online, model or options"));
    ProbeRequest r;
    r.online = online.toBool();
    r.model = modelFrom(model.toObject());
    r.options = RecognizerOptions::fromJson(options.toObject());
    r.tokens = requiredString(o, "tokens");
    return r;
}

void runProbeHelper(int requestFd, int stageFd)
{
    using namespace probeProtocol;
    struct rlimit noCore {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Exit handlers run newest first, so this one cuts off whatever was registered before it. The
    // _exit calls below bypass it and keep their own status.
    std::atexit(leaveAtOnce);
    // An exception that escapes on a library thread never reaches the catch blocks below; it ends
    // in terminate, which would otherwise abort with a signal.
    std::set_terminate([] { ::_exit(exitTerminated); });

    ProbeRequest request;
    try {
        request = ProbeRequest::decode(readDescriptor(requestFd));
    } catch (...) {
        ::_exit(exitBadRequest);
    }
    try {
        if (request.online) {
            const auto setup = buildOnlineConfig(request.model, request.options, request.tokens);
            // Sent after the configuration is built and before the library is called. If building
            // it throws, no stage has been sent and the parent reports a recogniser failure.
            mark(stageFd, stageRecognizer);
            const SherpaOnnxOnlineRecognizer *r = SherpaOnnxCreateOnlineRecognizer(&setup->config);
            // The stream is tried as well because the real load creates one straight after the
            // recogniser.
            if (!r || !SherpaOnnxCreateOnlineStream(r))
                ::_exit(exitNullHandle);
        } else {
            const auto setup = buildOfflineConfig(request.model, request.options);
            mark(stageFd, stageRecognizer);
            if (!SherpaOnnxCreateOfflineRecognizer(&setup->config))
                ::_exit(exitNullHandle);
            // From here on a crash or null handle belongs to the detector; the parent tells the
            // two apart by this byte alone. The detector call below uses the same arguments as the
            // real load.
            mark(stageFd, stageDetector);
            if (!SherpaOnnxCreateVoiceActivityDetector(&setup->vad, 60.0f))
                ::_exit(exitNullHandle);
        }
    } catch (...) {
        ::_exit(exitThrown);
    }
    // The parent accepts the load only with this byte and status 0 together. Leaving through exit
    // or a return from main would run leaveAtOnce and turn the status into 11.
    mark(stageFd, stageDone);
    // Nothing loaded here is needed any more: skip the library's tear-down.
    ::_exit(0);
}

} // namespace lark::sherpa

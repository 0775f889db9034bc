#pragma once
// One installed speech model: a folder whose file names say which family it
// belongs to and which file plays which role. Models are never stored; they are
// found again by scanning the models folder.
#include "audio/ASRModelKind.h"
#include "util/LarkError.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace lark {

struct ASRModel {
    QString name;      // the folder's last path component
    QString directory; // absolute path of the folder
    ASRModelKind kind = ASRModelKind::paraformer;
    QString tokens; // "tokens.txt" in the folder
    std::optional<QString> encoder;
    std::optional<QString> decoder;
    std::optional<QString> joiner;
    std::optional<QString> ctcModel;
    std::optional<QString> convFrontend;
    std::optional<QString> tokenizerDirectory;
    std::optional<QString> vad; // "silero_vad.onnx", offline kinds only

    friend bool operator==(const ASRModel &, const ASRModel &) = default;

    // Identity: the folder's path.
    const QString &id() const { return directory; }

    // The chunk length in milliseconds the model was built for, from the first
    // "<digits>ms" (any case) in the encoder's file name, else in the folder
    // name. Values outside 1…10000 ms (or too long to parse) are ignored, as
    // the recogniser pads that much silence at the end of every take.
    std::optional<int> chunkMilliseconds() const;
};

size_t qHash(const ASRModel &m, size_t seed = 0) noexcept;

// A folder that is not a usable model, with the reason shown to the user.
class ASRModelError : public LarkError {
public:
    ASRModelError(QString folder, QString reason);
    const QString &folder() const { return m_folder; }
    const QString &reason() const { return m_reason; }
    LARK_ERROR_BOILERPLATE(ASRModelError)

private:
    QString m_folder;
    QString m_reason;
};

} // namespace lark

Q_DECLARE_METATYPE(lark::ASRModel)

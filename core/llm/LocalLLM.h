#pragma once
// Local language models: where GGUF files live and how they are found and
// listed, which models are offered for download and from where, where the
// llama.cpp "llama-server" executable is found, and what a local profile looks
// like (the built-in profile itself is config/BuiltinProfile.h). No state
// besides constants; the environment is read on every call.
//
// Environment:
//   LARK_LLM_MODEL  path of one GGUF file outside the models folder ("~" at its
//                   start is the home folder); it stands in for the folder file
//                   of the same name and is listed with the installed files.
//   LARK_LLAMA_DIR  a folder searched first for llama-server (used literally).
#include "config/BuiltinProfile.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace lark {

// A recommended downloadable model.
struct LocalLLMModel {
    QString repo; // hub repository, "owner/name"
    QString file; // GGUF file name inside the repository
    qint64 size = 0;
    QString note; // one-line Chinese description

    QString id() const { return file; }
    // The file name without its extension.
    QString title() const;
    // Whole mebibytes, truncated.
    qint64 sizeMB() const { return size / 1048576; }

    friend bool operator==(const LocalLLMModel &, const LocalLLMModel &) = default;
};

size_t qHash(const LocalLLMModel &m, size_t seed = 0) noexcept;

// An installed model file.
struct LocalLLMFile {
    QString name; // file name with its extension
    qint64 size = 0;

    QString id() const { return name; }

    friend bool operator==(const LocalLLMFile &, const LocalLLMFile &) = default;
};

size_t qHash(const LocalLLMFile &f, size_t seed = 0) noexcept;

namespace LocalLLM {

// The five recommended models; the first is the default.
const QList<LocalLLMModel> &recommended();

// base + "/llm": the folder of the local model files.
QString directory(const QString &base);
// Where the model file is: the LARK_LLM_MODEL file when its last path
// component is exactly `file`, else directory(base) + "/" + file.
QString modelPath(const QString &file, const QString &base);
// Whether the model can be loaded: a plain name (not empty, no "/") of a
// regular file of non-zero size.
bool isInstalled(const QString &file, const QString &base);
// The ".gguf" files (any case) of the models folder and LARK_LLM_MODEL, each
// name once (the folder's file wins), in file-browser order.
QList<LocalLLMFile> installedFiles(const QString &base);
// endpoint + "/" + owner + "/" + name + "/resolve/main/" + file, where the
// endpoint is the configured mirror, else HF_ENDPOINT, else the public hub
// (without "/" at either end). The non-empty segments of the repository between
// "/" are joined by one "/", and each segment and the file name are
// percent-encoded, so a "#", "?" or "%" in a name stays part of it. The text
// of the address, also when it is not a valid one.
QString downloadAddress(const QString &repo, const QString &file, const QString &hfEndpoint);
// downloadAddress as a URL; an invalid URL when the text is no absolute
// address with a host, or when the repository or the file name is empty.
QUrl downloadURL(const QString &repo, const QString &file, const QString &hfEndpoint);

// The folders searched for llama-server, in order: LARK_LLAMA_DIR when set,
// the folder of this program's executable (where our packaging puts it), then
// the absolute entries of PATH, each once. The working folder is never
// searched, also not through an empty or relative PATH entry: an executable
// found wherever the application happened to be started is not ours to run.
QStringList serverSearchFolders();
// The first of the folders that holds an executable regular file
// "llama-server".
std::optional<QString> serverDirectory(const QStringList &folders);
std::optional<QString> serverDirectory();

} // namespace LocalLLM
} // namespace lark

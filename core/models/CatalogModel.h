#pragma once
// The downloadable speech models: release archives of the sherpa-onnx project
// or sets of files in a model-hub repository.
#include "audio/ASRModelKind.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace lark {

struct CatalogModel {
    struct File {
        QString path;
        int sizeMB = 0;
        bool operator==(const File &) const = default;
    };

    QString name;
    ASRModelKind kind = ASRModelKind::zipformerTransducer;
    int sizeMB = 0;
    QString note;
    QString repo;
    QString repoDirectory;
    QList<File> files;

    CatalogModel(QString name, ASRModelKind kind, int sizeMB, QString note, QString repo = {},
                 QString repoDirectory = {}, QList<File> files = {});

    const QString &id() const { return name; }
    bool isHubFiles() const { return !files.isEmpty(); }

    // The release archive, and the voice-activity model beside it.
    QUrl url() const;
    QUrl vadURL() const;
    // A hub file below the resolved endpoint (end slashes of the endpoint
    // dropped). The result is invalid when the endpoint makes no address.
    QUrl fileURL(const QString &path, const QString &endpoint) const;

    // One entry of the X-ASR zh-en family for a chunk length in milliseconds.
    static CatalogModel xasr(int chunkMs, const QString &note);

    bool operator==(const CatalogModel &) const = default;
};

namespace ModelCatalog {
// The host of sherpa-onnx release downloads and its release-download base.
inline constexpr const char *githubHost = "github.com";
QString releaseBase();
// The account that publishes the X-ASR zh-en repository on the hub.
inline constexpr const char *xasrAccount = "GilgameshWind";

const QList<CatalogModel> &recommended();
inline const QString defaultASRName = QStringLiteral("X-ASR-zh-en-960ms");
const CatalogModel &defaultASR();
} // namespace ModelCatalog

} // namespace lark

# Precompiled headers: Qt, QCoro and GoogleTest headers are most of what every
# file compiles, and precompiling them roughly halves a cold build.
set(VOXLARK_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QString> <QStringList> <QUrl>
  <QVariant> <QCoroTask> <functional> <memory> <optional> <vector>)
set(VOXLARK_PCH_TESTS ${VOXLARK_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir>)

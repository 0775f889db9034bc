# Precompiled headers: Qt, QCoro and GoogleTest headers are most of what every
# file compiles, and precompiling them roughly halves a cold build.
set(VOXLARK_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QString> <QStringList> <QUrl>
  <QVariant> <QCoroTask> <functional> <memory> <optional> <vector>)
set(VOXLARK_PCH_TESTS ${VOXLARK_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir>)
# The screens and their tests compile the widget headers in nearly every file.
set(VOXLARK_PCH_WIDGETS
  <QApplication> <QEvent> <QFrame> <QHBoxLayout> <QLabel> <QPainter> <QPointer> <QPushButton>
  <QScrollArea> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)
set(VOXLARK_PCH_UI ${VOXLARK_PCH_CORE} ${VOXLARK_PCH_WIDGETS})
set(VOXLARK_PCH_UI_TESTS ${VOXLARK_PCH_TESTS} ${VOXLARK_PCH_WIDGETS} <QTest>)

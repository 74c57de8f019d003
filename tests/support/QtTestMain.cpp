// main() for GoogleTest executables that need a QApplication. Runs headless
// unless a platform was chosen explicitly, and keeps every test process away
// from the user's own configuration and from other test processes' claims.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
void setIfUnset(const char* name, const QByteArray& value) {
    const char* current = std::getenv(name);
    if (current == nullptr) setenv(name, value.constData(), 1);
}
} // namespace

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QTemporaryDir sandbox;
    const QByteArray root = sandbox.path().toLocal8Bit();
    setIfUnset("KORVANE_LOCK_DIR", root + "/locks");
    setIfUnset("KORVANE_SERVICES", ""); // set but empty: built-in readers only
    setIfUnset("KORVANE_REGISTRY", root + "/registry.reg");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TestKorvane"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

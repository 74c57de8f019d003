#include "ServerModule.h"

#include "RegistryScript.h"
#include "RegistryStore.h"

#include <QFile>

// Resources of a static library are registered by name, outside any namespace.
static void initRegistryResource() {
    Q_INIT_RESOURCE(registry);
}

namespace korvane::app {

void ServerModule::init() {
    initRegistryResource();
    m_mainThread = std::this_thread::get_id();
    m_initialized = true;
}

void ServerModule::term() {
    m_initialized = false;
}

bool ServerModule::registerClassObjects() {
    return true;
}

void ServerModule::revokeClassObjects() {}

std::string ServerModule::registryScript() {
    initRegistryResource();
    QFile file(QStringLiteral(":/REGISTRY/103"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

QString ServerModule::typeLibraryPath(const QString& modulePath) {
    const qsizetype dot = modulePath.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? modulePath : modulePath.left(dot)) + QStringLiteral(".tlb");
}

QString ServerModule::registerServer(const QString& modulePath, const QString& storePath) {
    // The class table is empty, so nothing else to register. No type library
    // is built for this program and none can be read on this platform: the
    // lookup (the module itself, then typeLibraryPath) finds nothing, and
    // registration ends with the AppID keys.
    return applyScript(modulePath, storePath, true);
}

QString ServerModule::unregisterServer(const QString& modulePath, const QString& storePath) {
    return applyScript(modulePath, storePath, false);
}

QString ServerModule::applyScript(const QString& modulePath, const QString& storePath,
                                  bool install) {
    std::string why;
    const auto script =
        RegistryScript::parse(registryScript(), {{"Module", modulePath.toStdString()}}, &why);
    if (!script)
        return QStringLiteral("the registry script is damaged: %1")
            .arg(QString::fromStdString(why));

    RegistryStore store;
    // A store that cannot be read is left alone rather than replaced.
    if (QString error = store.load(storePath); !error.isEmpty())
        return QStringLiteral("cannot read %1: %2").arg(storePath, error);
    script->apply(store,
                  install ? RegistryScript::Mode::Register : RegistryScript::Mode::Unregister);
    if (QString error = store.save(storePath); !error.isEmpty())
        return QStringLiteral("cannot write %1: %2").arg(storePath, error);
    return {};
}

} // namespace korvane::app

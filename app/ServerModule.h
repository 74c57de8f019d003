#pragma once
// The program's server module: an empty class table (the program offers no
// creatable classes), the main thread, and the registration that writes or
// removes the program's AppID keys through the registry script.

#include <QString>

#include <string>
#include <thread>

namespace korvane::app {

class ServerModule {
public:
    void init();
    void term();
    bool initialized() const { return m_initialized; }
    std::thread::id mainThread() const { return m_mainThread; }

    // Registers the class objects of the class table (none); always succeeds.
    bool registerClassObjects();
    void revokeClassObjects();

    // Apply the registry script to the store at storePath and save it. The
    // result is an empty string, or why the store could not be read or
    // written; the file is then left as it was.
    QString registerServer(const QString& modulePath, const QString& storePath);
    QString unregisterServer(const QString& modulePath, const QString& storePath);

    // The registry script, kept as resource "REGISTRY" 103.
    static std::string registryScript();

    // Where a type library beside the program would be: everything from the
    // last "." of the whole path replaced by ".tlb", or ".tlb" appended.
    static QString typeLibraryPath(const QString& modulePath);

private:
    QString applyScript(const QString& modulePath, const QString& storePath, bool install);

    bool m_initialized = false;
    std::thread::id m_mainThread;
};

} // namespace korvane::app
